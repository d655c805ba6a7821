// headless_bench.cpp - how many times faster than real time the headless
// render runs: the program, from start-up to its exit, rendering 20 virtual
// seconds of the demo into a frame trace, and into an MP4 (only when ffmpeg
// is installed). The counter "x_real_time" is virtual seconds rendered per
// wall-clock second.
#include <benchmark/benchmark.h>

#include "support/files.h"
#include "support/run.h"

namespace {

constexpr double VIRTUAL_SECONDS = 20;

void RenderHeadless(benchmark::State& state, const std::string& output, const std::vector<std::string>& extra) {
    support::TempDir dir;
    std::vector<std::string> args = extra;
    args.insert(args.end(), {"--seconds", std::to_string((int)VIRTUAL_SECONDS)});
    for (auto _ : state) {
        std::vector<std::string> run = {output, dir / ("out" + std::string(output == "--video" ? ".mp4" : ".trace"))};
        run.insert(run.end(), args.begin(), args.end());
        support::RunResult result = support::RunProgram(run, {.timeoutSeconds = 600});
        if (result.exitCode != 0) {
            state.SkipWithError(("the headless run failed: " + result.errors).c_str());
            return;
        }
    }
    state.counters["x_real_time"] =
        benchmark::Counter(VIRTUAL_SECONDS * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_HeadlessTrace(benchmark::State& state) { RenderHeadless(state, "--trace", {}); }
BENCHMARK(BM_HeadlessTrace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_HeadlessVideo(benchmark::State& state) {
    if (support::RunProgram({"-version"}, {.program = "ffmpeg"}).exitCode != 0) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    RenderHeadless(state, "--video", {});
}
BENCHMARK(BM_HeadlessVideo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
