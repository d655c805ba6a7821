// Start-up to the ready prompt, and the palette look-ups every composed frame makes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "colour/palette.h"
#include "driver/startup.h"
#include "platform/platform.h"

namespace {

// Changes the working directory of the whole process, so the relative data paths used after it
// resolve against the source tree; it stays changed for later benchmarks.
bool UseSourceTree() {
    std::error_code error;
    std::filesystem::current_path(VORPALINE_SOURCE_DIR, error);
    return !error && std::filesystem::exists("data/default.pal");
}

// Runs f with standard output sent to /dev/null (the loader prints its texts there).
template <typename F>
void Silently(F f) {
    // Text buffered before the switch must leave through the real descriptor 1. The second flush,
    // made before that descriptor is restored, sends what f printed to /dev/null instead of into
    // the benchmark's report.
    fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    f();
    fflush(stdout);
    dup2(saved, 1);
    close(null);
    close(saved);
}

void BM_StartupToReadyPrompt(benchmark::State& state) {
    if (!UseSourceTree()) return state.SkipWithError("no data files");
    PlatformOptions options;
    options.backend = BackendKind::PlainText;
    options.mute = true;
    PlatformStart(options);
    bool ok = true;
    for (auto _ : state) {
        Silently([&] {
            // LoadDemo stands left of && so that it still runs after an earlier failure, while ok
            // stays false once any iteration has failed.
            ok = LoadDemo() && ok;
            ReleaseAll();
        });
    }
    PlatformStop();
    if (!ok) state.SkipWithError("start-up failed");
}
BENCHMARK(BM_StartupToReadyPrompt)->Unit(benchmark::kMillisecond);

void BM_LoadPalette(benchmark::State& state) {
    if (!UseSourceTree()) return state.SkipWithError("no data files");
    for (auto _ : state) {
        LoadPalette();
        ReleasePalette();
    }
}
BENCHMARK(BM_LoadPalette)->Unit(benchmark::kMillisecond);

// A frame of 4000 cells drawn from the palette, plus cells that match no entry.
std::vector<Cell> FrameOfPaletteCells() {
    std::vector<Cell> cells(4000);
    for (int i = 0; i < 4000; i++) {
        // Needs a loaded palette. The remainder runs from 0 to PaletteCount, the top value
        // standing for a miss: with 255 entries, i = 1 gives 7919 % 256 = 239.
        int index = (i * 7919) % (PaletteCount + 1);
        if (index < PaletteCount) {
            cells[i] = PaletteCells[index];
        } else {
            cells[i].Char.UnicodeChar = 'x';
            cells[i].Attributes = 0x77;
        }
    }
    return cells;
}

// The lookup is a template argument, so both variants run the same loop over the same cells.
template <PaletteIndex (*Lookup)(Cell)>
void BM_PaletteLookupFrame(benchmark::State& state) {
    if (!UseSourceTree()) return state.SkipWithError("no data files");
    LoadPalette();
    std::vector<Cell> cells = FrameOfPaletteCells();
    for (auto _ : state) {
        int sum = 0;
        for (const Cell& c : cells) sum += Lookup(c);
        // Using the sum keeps the compiler from dropping the lookups.
        benchmark::DoNotOptimize(sum);
    }
    ReleasePalette();
    state.SetItemsProcessed(state.iterations() * 4000);
}
BENCHMARK(BM_PaletteLookupFrame<PaletteIndexOf>)->Name("BM_PaletteIndexOf_Frame")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaletteLookupFrame<PaletteIndexOfLinear>)->Name("BM_PaletteIndexOfLinear_Frame")->Unit(benchmark::kMicrosecond);

}  // namespace
