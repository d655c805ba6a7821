// The worst palettes the loader accepts (MAX_PALETTE_ENTRIES entries): the
// table build must stay well under a second, whatever the colours.
//   identical  every entry the same colour
//   dense      distinct colours packed into the fewest 16-level cells
//   spread     distinct colours all over the cube
//   dark       distinct colours near black, where every shade level lands
//   ties       distinct colours all as far from black (r + g + b = 384), so
//              that the darker shade levels tie with nearly every entry; the
//              lowest index last
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "colour/palette.h"
#include "support/data_files.h"
#include "support/files.h"

namespace {

std::string WriteWorstPalette(int kind) {
    std::vector<support::PaletteEntry> entries;
    uint32_t state = 1;
    for (int i = 0; i < MAX_PALETTE_ENTRIES; i++) {
        int r = 200, g = 100, b = 50;
        if (kind == 1) r = i >> 8, g = (i >> 4) & 15, b = i & 15;             // the fewest 16 x 16 x 16 cells
        if (kind == 2) state = state * 1664525u + 1013904223u, r = state >> 24, g = (state >> 16) & 255, b = (state >> 8) & 255;
        if (kind == 3) r = 16 + (i >> 8), g = 16 + ((i >> 4) & 15), b = 16 + (i & 15);  // the cell above black
        if (kind == 4) {
            const int k = MAX_PALETTE_ENTRIES - 1 - i;  // r + g from 129 up: b stays within 0..255
            r = 64 + k / 64, g = 65 + k % 64, b = 384 - r - g;
        }
        entries.push_back({(uint8_t)(176 + i % 3), (uint8_t)(i & 0xFF), (uint8_t)r, (uint8_t)g, (uint8_t)b});
    }
    return support::WriteTempFile("worst.pal", support::PaletteFileBytes(entries));
}

void BM_LoadWorstPalette(benchmark::State& state) {
    const std::string path = WriteWorstPalette((int)state.range(0));
    bool ok = true;
    for (auto _ : state) {
        ok = LoadPaletteFile(path.c_str()) && ok;
        ReleasePalette();
    }
    unlink(path.c_str());
    if (!ok) state.SkipWithError("the palette was refused");
}
BENCHMARK(BM_LoadWorstPalette)->ArgName("identical_dense_spread_dark_ties")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
