// sound_load_bench.cpp - what loading the soundtrack adds to start-up, and
// what a position read costs per frame.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <string>

#include "platform/sound.h"
#include "platform/sound/sound_clock.h"

namespace {

// Loading alone: reading the file, opening the decoder, scanning the length
// and decoding the first frames. The rest decodes in the background; closing
// (which waits for that thread) is not timed. No device is opened.
void LoadTrack(benchmark::State& state, std::string path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        state.SkipWithError("file not there");
        return;
    }
    SoundSetClockMode(SoundClockMode::WallClock);
    for (auto _ : state) {
        state.PauseTiming();
        FSOUND_Close();
        FSOUND_Init(22050, 16, 8);
        state.ResumeTiming();
        FSOUND_SAMPLE* track = FSOUND_Sample_Load(-1, path.c_str(), 304, 0, 0);
        benchmark::DoNotOptimize(track);
        if (!track) state.SkipWithError("load failed");
    }
    FSOUND_Close();
    SoundSetClockMode(SoundClockMode::Device);
}
BENCHMARK_CAPTURE(LoadTrack, fixture, std::string(VORPALINE_SOURCE_DIR) + "/tests/fixtures/sound/track.mp3")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadTrack, soundtrack, std::string(VORPALINE_SOURCE_DIR) + "/data/Ombrelune.mp3")
    ->Unit(benchmark::kMillisecond);

void ReadPosition(benchmark::State& state) {
    SoundSetClockMode(SoundClockMode::WallClock);
    FSOUND_Init(22050, 16, 8);
    FSOUND_SAMPLE* track =
        FSOUND_Sample_Load(-1, (std::string(VORPALINE_SOURCE_DIR) + "/tests/fixtures/sound/track.mp3").c_str(), 304, 0, 0);
    FSOUND_PlaySound(0, track);
    for (auto _ : state) benchmark::DoNotOptimize(FSOUND_GetCurrentPosition(0));
    FSOUND_Close();
    SoundSetClockMode(SoundClockMode::Device);
}
BENCHMARK(ReadPosition);

}  // namespace
