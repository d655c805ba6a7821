// window_bench.cpp - one frame in the window: the console write, drawing the
// cells into the texture, the upload and the present, with SDL's software
// renderer on its dummy video driver (no display needed; no vsync, so the
// figure is the work alone). Skipped, with the reason, where SDL has no dummy
// driver.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/console.h"
#include "platform/core/console_model.h"
#include "platform/platform.h"

namespace {

// A busy frame: every cell a different glyph and colour pair.
std::vector<CHAR_INFO> BusyFrame(int seed) {
    std::vector<CHAR_INFO> cells((size_t)CONSOLE_COLUMNS * CONSOLE_ROWS);
    for (size_t i = 0; i < cells.size(); i++) {
        cells[i].Char.UnicodeChar = (WCHAR)((i * 7 + (size_t)seed) & 0xFF);
        cells[i].Attributes = (WORD)((i * 13 + (size_t)seed * 3) & 0xFF);
    }
    return cells;
}

void BM_WindowFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_RENDER_VSYNC", "0", 1);
    ResetConsole();
    PlatformOptions options;
    options.backend = BackendKind::Window;
    options.mute = true;
    options.window.scale = (int)state.range(0);
    if (!PlatformStart(options)) {
        state.SkipWithError("SDL's dummy video driver cannot open a window here");
        return;
    }
    const std::vector<CHAR_INFO> frames[2] = {BusyFrame(0), BusyFrame(1)};
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    int n = 0;
    for (auto _ : state) {
        SMALL_RECT region = {0, 0, CONSOLE_COLUMNS - 1, CONSOLE_ROWS - 1};
        WriteConsoleOutputA(output, frames[n++ & 1].data(), COORD{CONSOLE_COLUMNS, CONSOLE_ROWS}, COORD{0, 0}, &region);
    }
    PlatformStop();
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
