// Per-frame cost of the transitions, the quadrant mosaic, the two colour
// filters and the film effect, on the demo's own palette. Frames are presented
// through the plain-text backend, which keeps the cells and draws nothing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>

#include "colour/filters.h"
#include "colour/palette.h"
#include "compose/mosaic.h"
#include "compose/transition.h"
#include "console/frame.h"
#include "console/random.h"
#include "effects/film.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace {

// Loads the palette and fills both drawing buffers with palette cells (and a
// few cells outside it). The palette stays loaded for the whole run.
bool ComposeReady() {
    static bool ready = [] {
        std::error_code error;
        std::filesystem::current_path(VORPALINE_SOURCE_DIR, error);
        if (error || !LoadPaletteFile("data/default.pal")) return false;
        PlatformOptions options;
        options.backend = BackendKind::PlainText;
        options.mute = true;
        PlatformStart(options);
        ConsoleOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        return true;
    }();
    return ready;
}

Cell Picture[2][SCREEN_CELLS];

void FillBuffers() {
    static bool made = false;
    if (!made) {
        for (int b = 0; b < 2; b++)
            for (int i = 0; i < SCREEN_CELLS; i++) {
                Picture[b][i] = PaletteCells[(i * 7 + b * 131 + i / 80) % PaletteCount];
                if (i % 97 == 0) Picture[b][i].Attributes = 0x1FF;  // matches no entry
            }
        made = true;
    }
    memcpy(FrameBuffers[0], Picture[0], sizeof(FrameBuffer));
    memcpy(FrameBuffers[1], Picture[1], sizeof(FrameBuffer));
}

void BM_Transition(benchmark::State& state) {
    if (!ComposeReady()) return state.SkipWithError("no palette");
    FillBuffers();
    int mode = (int)state.range(0);
    int alpha = 0;
    for (auto _ : state) {
        Transition(mode, alpha);
        alpha = (alpha + 37) & 255;
        benchmark::DoNotOptimize(OutputBuffer);
    }
}
BENCHMARK(BM_Transition)->Arg(Dissolve)->Arg(Crossfade)->Arg(HorizontalWipe)->Arg(VerticalWipe)->Unit(benchmark::kMicrosecond);

void BM_QuadrantShrink(benchmark::State& state) {
    if (!ComposeReady()) return state.SkipWithError("no palette");
    FillBuffers();
    int quadrant = 0;
    for (auto _ : state) {
        QuadrantShrink(quadrant);
        quadrant = (quadrant + 1) & 3;
        benchmark::DoNotOptimize(FrameBuffers);
    }
}
BENCHMARK(BM_QuadrantShrink)->Unit(benchmark::kMicrosecond);

// The filters and the film effect rewrite the back buffer in place: each
// iteration starts again from the same picture (the copy, 16 KB, is timed too).
template <void (*Filter)()>
void BM_Filter(benchmark::State& state) {
    if (!ComposeReady()) return state.SkipWithError("no palette");
    FillBuffers();
    for (auto _ : state) {
        memcpy(BackBuffer, Picture[0], sizeof(FrameBuffer));
        Filter();
        benchmark::DoNotOptimize(FrameBuffers);
    }
}
BENCHMARK(BM_Filter<NegativeFilter>)->Name("BM_NegativeFilter")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Filter<GreyFilter>)->Name("BM_GreyFilter")->Unit(benchmark::kMicrosecond);

void BM_FilmEffect(benchmark::State& state) {
    if (!ComposeReady()) return state.SkipWithError("no palette");
    FillBuffers();
    ResetFilmEffect();
    for (auto _ : state) {
        memcpy(BackBuffer, Picture[0], sizeof(FrameBuffer));
        FilmEffect(16);
        benchmark::DoNotOptimize(FrameBuffers);
    }
    ResetFilmEffect();
}
BENCHMARK(BM_FilmEffect)->Unit(benchmark::kMicrosecond);

void BM_CopyFrame(benchmark::State& state) {
    // The copy the filter and film benchmarks include, for reference.
    for (auto _ : state) {
        memcpy(FrameBuffers[0], Picture[0], sizeof(FrameBuffer));
        benchmark::DoNotOptimize(FrameBuffers);
    }
}
BENCHMARK(BM_CopyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
