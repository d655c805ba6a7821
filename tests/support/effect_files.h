// effects_test_files.h - small palette and sprite files for the effect tests.
//
// Each helper writes a file into a per-process temporary folder and returns
// its path. Palettes get one distinct Cell per entry (glyph = index & 0xFF,
// attribute = index >> 8), so every drawn Cell names its palette index.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "console/frame.h"

namespace effects_test {

inline std::string TempFile(const std::string& name) {
    static int serial = 0;
    auto dir = std::filesystem::temp_directory_path() / ("vorpaline_effects_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / (std::to_string(serial++) + "_" + name)).string();
}

// Colours as 0xRRGGBB; writes and loads the palette, returns whether it loaded.
inline bool LoadTestPalette(const std::vector<uint32_t>& colours) {
    std::string path = TempFile("test.pal");
    FILE* f = fopen(path.c_str(), "wb");
    int n = (int)colours.size();
    fputc(n & 0xFF, f);
    fputc((n >> 8) & 0xFF, f);
    for (int i = 0; i < n; i++) {
        const uint8_t bytes[5] = {(uint8_t)(i & 0xFF), (uint8_t)(i >> 8), (uint8_t)(colours[i] >> 16),
                                  (uint8_t)(colours[i] >> 8), (uint8_t)colours[i]};
        fwrite(bytes, 1, 5, f);
    }
    fclose(f);
    return LoadPaletteFile(path.c_str());
}

// A palette of 6 x 6 x 6 colours (levels 0, 51, ... 255): 216 entries.
inline bool LoadCubePalette() {
    std::vector<uint32_t> colours;
    for (int r = 0; r < 6; r++)
        for (int g = 0; g < 6; g++)
            for (int b = 0; b < 6; b++) colours.push_back((uint32_t)(r * 51) << 16 | (uint32_t)(g * 51) << 8 | (b * 51));
    return LoadTestPalette(colours);
}

// A sprite file of literal cells (no runs; -1 is written as a run of one).
inline std::string WriteSpriteFile(int width, int height, const std::vector<int16_t>& cells) {
    std::string path = TempFile("test.spr");
    FILE* f = fopen(path.c_str(), "wb");
    auto word = [&](int v) {
        fputc(v & 0xFF, f);
        fputc((v >> 8) & 0xFF, f);
    };
    word(width);
    word(height);
    for (int16_t c : cells) {
        if (c == -1) {
            word(-1);
            word(-1);
            word(1);
        } else {
            word(c);
        }
    }
    fclose(f);
    return path;
}

inline bool SameCellAs(const Cell& a, PaletteIndex i) { return SameCell(a, PaletteCells[i]); }

// The back buffer's cells as palette indices (each test palette Cell is unique).
inline int CellIndex(const Cell& c) { return (uint8_t)c.Char.AsciiChar | (c.Attributes << 8); }

inline std::vector<Cell> CopyBackBuffer() { return std::vector<Cell>(BackBuffer, BackBuffer + SCREEN_CELLS); }

inline bool SameFrame(const std::vector<Cell>& a, const std::vector<Cell>& b) {
    for (int i = 0; i < SCREEN_CELLS; i++)
        if (!SameCell(a[i], b[i])) return false;
    return true;
}

}  // namespace effects_test
