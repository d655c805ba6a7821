// platform_encoder.cpp - what the terminal has to take, frame by frame, over
// the whole demo, in each render mode and colour depth.
//
// The demo's frames come from a headless frame trace of the whole show at 50
// frames a second (rendered once, by the program: support/trace.h). Each configuration
// encodes them all in order, as the terminal backend would with a terminal
// that takes every frame. Counters:
//   bytes_per_frame   mean bytes a frame
//   max_frame_bytes   the largest frame (one write)
//   frames_over_32000 frames tmux would drop output for (its limit for 80 x 50)
//   vs_before         bytes against the encoder before the render modes
//                     (bench/baseline_terminal_encoder.h) in the same colours
// and the time per frame. The terminal repeats glyphs (REP, as xterm, VTE,
// kitty and foot do) but in "NoRepeat" (the Linux console) and inside tmux
// (which repeats only ASCII, so the probe turns REP off there); "tmux"
// configurations run with the byte budget the backend uses inside tmux.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <string>

#include "baseline_terminal_encoder.h"
#include "platform/terminal/images.h"
#include "platform/terminal/output.h"
#include "platform/pixels/cell_pixels.h"
#include "platform/terminal/view.h"
#include "support/trace.h"

namespace {

struct DemoFrames {
    std::vector<uint8_t> trace;
    std::vector<size_t> cells;  // offset of each frame's cells
    std::string problem;
};

const DemoFrames& Frames() {
    static const DemoFrames frames = [] {
        DemoFrames f;
        std::vector<support::TraceRecord> records;
        if (!support::LoadFullDemoTrace(f.trace, f.problem) || !support::ParseTrace(f.trace, records, f.problem))
            return f;
        for (const support::TraceRecord& r : records)
            if (r.frames == 1) f.cells.push_back(r.cells);
        return f;
    }();
    return frames;
}

void LoadFrame(const DemoFrames& frames, size_t index, ConsoleModel& model) {
    support::LoadTraceFrame(&frames.trace[frames.cells[index]], model);
}

std::unique_ptr<ConsoleModel> BlankModel() {
    auto model = std::make_unique<ConsoleModel>();
    model->cursor = {0, 0};
    model->cursorVisible = false;
    model->title = "Vorpaline";
    return model;
}

// The bytes of the whole demo through the encoder before the render modes.
double BaselineBytes(bool trueColour) {
    const DemoFrames& frames = Frames();
    auto model = BlankModel();
    auto screen = std::make_unique<baseline::TerminalScreen>();
    screen->trueColour = trueColour;
    std::string out;
    double total = 0;
    for (size_t i = 0; i < frames.cells.size(); i++) {
        LoadFrame(frames, i, *model);
        out.clear();
        baseline::EncodeTerminalFrame(*screen, *model, out);
        total += (double)out.size();
    }
    return total;
}

void EncodeDemo(benchmark::State& state, TerminalMode mode, ColourDepth depth, bool literal, bool tmux,
                bool repeat = true, int columns = 0, int rows = 0, size_t stride = 1) {
    const DemoFrames& frames = Frames();
    if (!frames.problem.empty() || frames.cells.empty()) {
        state.SkipWithError(frames.problem.c_str());
        return;
    }
    auto model = BlankModel();
    TerminalView view;
    view.mode = mode;
    view.literal = literal;
    view.colours.depth = depth;
    TerminalViewState scratch;
    std::string out;
    double total = 0, largest = 0, over = 0, count = 0;
    for (auto _ : state) {
        auto screen = std::make_unique<TerminalScreen>();
        screen->columns = columns > 0 ? columns : 80;
        screen->rows = rows > 0 ? rows : mode == TerminalMode::Half ? 25 : 50;
        if (columns > 0) screen->cellWidth = 8, screen->cellHeight = 17;  // xterm's with DejaVu Sans Mono 10
        screen->synchronized = true;
        screen->byteBudget = tmux ? SLOW_LINK_BUDGET : 0;
        screen->repeat = repeat;
        for (size_t i = 0; i < frames.cells.size(); i += stride) {
            state.PauseTiming();
            LoadFrame(frames, i, *model);
            out.clear();
            state.ResumeTiming();
            EncodeConsoleFrame(*screen, *model, view, false, scratch, out);
            total += (double)out.size();
            largest = std::max(largest, (double)out.size());
            over += out.size() > 32000 ? 1 : 0;
            count++;
        }
    }
    state.counters["bytes_per_frame"] = total / count;
    state.counters["max_frame_bytes"] = largest;
    state.counters["frames_over_32000"] = over / state.iterations();
    if (depth != ColourDepth::Indexed && columns == 0) {
        static const double before16 = BaselineBytes(false), before24 = BaselineBytes(true);
        state.counters["vs_before"] =
            total / state.iterations() / (depth == ColourDepth::Direct ? before24 : before16);
    }
    state.SetItemsProcessed((int64_t)count);
}

// Pixels mode: every frame a whole image at scale 1 (640 x 400).
void EncodeDemoImages(benchmark::State& state, const ImageProtocol& protocol) {
    const DemoFrames& frames = Frames();
    if (!frames.problem.empty() || frames.cells.empty()) {
        state.SkipWithError(frames.problem.c_str());
        return;
    }
    auto model = BlankModel();
    PixelLayout layout;
    layout.fits = true, layout.scale = 1;
    std::string out;
    double total = 0, largest = 0, count = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < frames.cells.size(); i++) {
            state.PauseTiming();
            LoadFrame(frames, i, *model);
            out.clear();
            state.ResumeTiming();
            protocol.encode(out, *model, layout);
            total += (double)out.size();
            largest = std::max(largest, (double)out.size());
            count++;
        }
    }
    state.counters["bytes_per_frame"] = total / count;
    state.counters["max_frame_bytes"] = largest;
    state.SetItemsProcessed((int64_t)count);
}

void BM_TerminalBytesBefore16(benchmark::State& state) {
    for (auto _ : state) state.counters["bytes_per_frame"] = BaselineBytes(false) / (double)Frames().cells.size();
}
void BM_TerminalBytesBefore24(benchmark::State& state) {
    for (auto _ : state) state.counters["bytes_per_frame"] = BaselineBytes(true) / (double)Frames().cells.size();
}
void BM_TerminalBytesCells16(benchmark::State& s) { EncodeDemo(s, TerminalMode::Cells, ColourDepth::Sixteen, false, false); }
void BM_TerminalBytesCells16NoRepeat(benchmark::State& s) {
    EncodeDemo(s, TerminalMode::Cells, ColourDepth::Sixteen, false, false, false);
}
void BM_TerminalBytesCells256(benchmark::State& s) { EncodeDemo(s, TerminalMode::Cells, ColourDepth::Indexed, false, false); }
void BM_TerminalBytesCells24(benchmark::State& s) { EncodeDemo(s, TerminalMode::Cells, ColourDepth::Direct, false, false); }
void BM_TerminalBytesCellsLiteral16(benchmark::State& s) { EncodeDemo(s, TerminalMode::Cells, ColourDepth::Sixteen, true, false); }
void BM_TerminalBytesCellsLiteral24(benchmark::State& s) { EncodeDemo(s, TerminalMode::Cells, ColourDepth::Direct, true, false); }
void BM_TerminalBytesHalf16(benchmark::State& s) { EncodeDemo(s, TerminalMode::Half, ColourDepth::Sixteen, false, false); }
void BM_TerminalBytesHalf256(benchmark::State& s) { EncodeDemo(s, TerminalMode::Half, ColourDepth::Indexed, false, false); }
void BM_TerminalBytesHalf24(benchmark::State& s) { EncodeDemo(s, TerminalMode::Half, ColourDepth::Direct, false, false); }
void BM_TerminalBytesTmuxCells24(benchmark::State& s) {
    EncodeDemo(s, TerminalMode::Cells, ColourDepth::Direct, false, true, false);
}
void BM_TerminalBytesTmuxHalf24(benchmark::State& s) {
    EncodeDemo(s, TerminalMode::Half, ColourDepth::Direct, false, true, false);
}
// Half blocks in xterm's 8 x 17-pixel cells at a terminal's size (columns,
// rows, depth 16 / 256 / 24); the largest sizes take every stride-th frame
// of the demo (so each frame changes more than one in a row would).
void BM_TerminalBytesSized(benchmark::State& s) {
    const int depth = (int)s.range(2);
    EncodeDemo(s, TerminalMode::Automatic,
               depth == 16 ? ColourDepth::Sixteen : depth == 256 ? ColourDepth::Indexed : ColourDepth::Direct, false,
               false, true, (int)s.range(0), (int)s.range(1), (size_t)s.range(3));
}
// What a frame costs the writer (composing and encoding it) in half blocks in
// xterm's 8 x 17-pixel cells at a terminal's size (columns, rows, depth 16 /
// 256 / 24), frame after frame over the show's seconds 45 to 75 (the globe,
// the tunnel, the plasma), as a terminal that takes every frame gets them.
// Counters: cpu_ms_per_frame (the process's CPU, all threads: the band
// workers' too), wall_ms_per_frame, bytes_per_frame.
// The sum of the matcher's errors of a frame's cells in half blocks for the
// colours they are to show.
double FrameError(const ConsoleModel& model, const TerminalFrame& frame, CellMatcher& matcher, Resampler& resampler) {
    const TerminalRect& a = frame.area;
    const bool exact = a.width == CONSOLE_COLUMNS && 2 * a.height == CONSOLE_ROWS;
    const std::vector<uint32_t>* picture = exact ? nullptr : &ResampledPicture(resampler, model, a.width, a.height, 8.0 / 17);
    double sum = 0;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            uint32_t upper, lower;
            if (exact) {
                const CHAR_INFO &u = model.cells[2 * y][x], &l = model.cells[2 * y + 1][x];
                upper = CellRgb((uint8_t)u.Char.AsciiChar, u.Attributes), lower = CellRgb((uint8_t)l.Char.AsciiChar, l.Attributes);
            } else {
                upper = (*picture)[(size_t)(2 * y) * a.width + x], lower = (*picture)[(size_t)(2 * y + 1) * a.width + x];
            }
            sum += matcher.Error(frame.cells[(size_t)y * a.width + x], upper, lower);
        }
    return sum;
}

void BM_TerminalFrameCost(benchmark::State& state) {
    const DemoFrames& frames = Frames();
    constexpr size_t FIRST = 45 * 50, END = 75 * 50;  // the trace's 50 frames a second
    if (!frames.problem.empty() || frames.cells.size() < END) {
        state.SkipWithError(frames.problem.empty() ? "the trace is shorter than the show" : frames.problem.c_str());
        return;
    }
    const int columns = (int)state.range(0), rows = (int)state.range(1), depth = (int)state.range(2);
    auto model = BlankModel();
    TerminalView view;
    view.colours.depth = depth == 16 ? ColourDepth::Sixteen : depth == 256 ? ColourDepth::Indexed : ColourDepth::Direct;
    auto cpuSeconds = [] {
        timespec t;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
    };
    double cpu = 0, wall = 0, bytes = 0, count = 0, error = 0;
    // The matcher's error of the frames' looks for the colours they show (16 and 256 colours).
    std::unique_ptr<CellMatcher> matcher;
    if (view.colours.depth != ColourDepth::Direct)
        matcher = std::make_unique<CellMatcher>(view.colours.depth, view.colours.palette, false);
    Resampler resampler;
    for (auto _ : state) {
        auto screen = std::make_unique<TerminalScreen>();
        screen->columns = columns, screen->rows = rows;
        screen->cellWidth = 8, screen->cellHeight = 17;
        screen->synchronized = true;
        screen->repeat = true;
        auto scratch = std::make_unique<TerminalViewState>();
        std::string out;
        for (size_t i = FIRST; i < END; i++) {
            LoadFrame(frames, i, *model);
            out.clear();
            const double cpu0 = cpuSeconds();
            const auto wall0 = std::chrono::steady_clock::now();
            EncodeConsoleFrame(*screen, *model, view, false, *scratch, out);
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
            cpu += cpuSeconds() - cpu0;
            bytes += (double)out.size();
            count++;
            if (matcher) error += FrameError(*model, scratch->frame, *matcher, resampler);
        }
    }
    if (matcher) state.counters["error_per_cell"] = error / count / (columns * rows);
    state.counters["cpu_ms_per_frame"] = cpu * 1e3 / count;
    state.counters["wall_ms_per_frame"] = wall * 1e3 / count;
    state.counters["bytes_per_frame"] = bytes / count;
    state.SetItemsProcessed((int64_t)count);
}

void BM_TerminalBytesPixelsKittyPng(benchmark::State& s) { EncodeDemoImages(s, KittyImages); }
void BM_TerminalBytesPixelsSixel(benchmark::State& s) { EncodeDemoImages(s, SixelImages); }

}  // namespace

BENCHMARK(BM_TerminalBytesBefore16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalBytesBefore24)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalBytesCells16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalBytesCells16NoRepeat)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalBytesCells256)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalBytesCells24)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalBytesCellsLiteral16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalBytesCellsLiteral24)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalBytesHalf16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalBytesHalf256)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalBytesHalf24)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalBytesTmuxCells24)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalBytesTmuxHalf24)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalBytesSized)
    ->ArgNames({"columns", "rows", "depth", "stride"})
    ->ArgsProduct({{80}, {25}, {16, 256, 24}, {1}})
    ->ArgsProduct({{120}, {40}, {16, 256, 24}, {1}})
    ->ArgsProduct({{200}, {60}, {16, 256, 24}, {2}})
    ->ArgsProduct({{480}, {127}, {16, 256, 24}, {10}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalFrameCost)
    ->ArgNames({"columns", "rows", "depth"})
    ->ArgsProduct({{80}, {25}, {24, 256, 16}})
    ->ArgsProduct({{120}, {40}, {24, 256, 16}})
    ->ArgsProduct({{200}, {60}, {24, 256, 16}})
    ->ArgsProduct({{480}, {127}, {24, 256, 16}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalBytesPixelsKittyPng)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalBytesPixelsSixel)->Iterations(1)->Unit(benchmark::kMillisecond);
