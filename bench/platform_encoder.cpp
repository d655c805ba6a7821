// platform_encoder.cpp - cost of encoding frames for the terminal, in time and in bytes.
//
// Frames of moving shade cells like the demo's plasma (every cell changes
// every frame) and a mostly still picture with a small moving part. The
// bytes_per_frame counter is what the terminal has to take each frame; tmux
// drops output beyond about 32,000 pending bytes for an 80 x 50 pane.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/terminal/terminal_codec.h"

static void FillPlasma(ConsoleModel& model, double t) {
    for (int y = 0; y < CONSOLE_ROWS; y++)
        for (int x = 0; x < CONSOLE_COLUMNS; x++) {
            const double v = sin(x / 7.0 + t) + sin(y / 5.0 - t * 1.3) + sin((x + y) / 11.0 + t * 0.7);
            const int level = (int)((v + 3) * 10.66) % 64;
            model.cells[y][x].Char.UnicodeChar = (WCHAR)(level % 4 == 3 ? 219 : 176 + level % 4);
            model.cells[y][x].Attributes = (WORD)((level / 4) | (((level / 4 + 1) % 16) << 4));
        }
}

static void FillNoise(ConsoleModel& model, uint32_t& state) {
    for (int y = 0; y < CONSOLE_ROWS; y++)
        for (int x = 0; x < CONSOLE_COLUMNS; x++) {
            state = state * 214013u + 2531011u;
            model.cells[y][x].Char.UnicodeChar = (WCHAR)(176 + (state >> 16) % 3);
            model.cells[y][x].Attributes = (WORD)((state >> 20) & 0xFF);
        }
}

static void Run(benchmark::State& state, bool trueColour, int kind) {
    auto model = std::make_unique<ConsoleModel>();
    auto screen = std::make_unique<TerminalScreen>();
    screen->trueColour = trueColour;
    std::string out;
    FillPlasma(*model, 0);
    EncodeTerminalFrame(*screen, *model, out);
    double t = 0, bytes = 0, frames = 0;
    uint32_t seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        t += 0.02;
        if (kind == 0) FillPlasma(*model, t);
        if (kind == 1) FillNoise(*model, seed);
        if (kind == 2) {  // a still picture with one moving 10 x 6 block
            FillPlasma(*model, 0);
            const int at = (int)(t * 50) % 70;
            for (int y = 20; y < 26; y++)
                for (int x = at; x < at + 10; x++) model->cells[y][x].Attributes = 0x4E;
        }
        out.clear();
        state.ResumeTiming();
        EncodeTerminalFrame(*screen, *model, out);
        bytes += (double)out.size();
        frames++;
    }
    state.counters["bytes_per_frame"] = bytes / frames;
}

static void BM_TerminalEncodePlasma16(benchmark::State& s) { Run(s, false, 0); }
static void BM_TerminalEncodePlasmaRgb(benchmark::State& s) { Run(s, true, 0); }
static void BM_TerminalEncodeNoise16(benchmark::State& s) { Run(s, false, 1); }
static void BM_TerminalEncodeNoiseRgb(benchmark::State& s) { Run(s, true, 1); }
static void BM_TerminalEncodeSmallChange16(benchmark::State& s) { Run(s, false, 2); }
BENCHMARK(BM_TerminalEncodePlasma16);
BENCHMARK(BM_TerminalEncodePlasmaRgb);
BENCHMARK(BM_TerminalEncodeNoise16);
BENCHMARK(BM_TerminalEncodeNoiseRgb);
BENCHMARK(BM_TerminalEncodeSmallChange16);
