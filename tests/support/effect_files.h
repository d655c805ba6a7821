// effect_files.h - small palette and sprite files for the effect tests.
//
// Palettes get one distinct Cell per entry (glyph = index & 0xFF,
// attribute = index >> 8), so every drawn Cell names its palette index.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "console/frame.h"
#include "support/cells.h"
#include "support/data_files.h"
#include "support/files.h"

namespace effects_test {

// Colours as 0xRRGGBB; writes and loads the palette, returns whether it loaded.
inline bool LoadTestPalette(const std::vector<uint32_t>& colours) {
    std::vector<support::PaletteEntry> entries;
    for (size_t i = 0; i < colours.size(); i++)
        entries.push_back({(uint8_t)(i & 0xFF), (uint8_t)(i >> 8), (uint8_t)(colours[i] >> 16),
                           (uint8_t)(colours[i] >> 8), (uint8_t)colours[i]});
    return LoadPaletteFile(support::WriteTempFile("test.pal", support::PaletteFileBytes(entries)).c_str());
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
    std::vector<int> words;
    for (int16_t c : cells) {
        if (c == -1) {
            words.insert(words.end(), {-1, -1, 1});
        } else {
            words.push_back(c);
        }
    }
    return support::WriteTempFile("test.spr", support::SpriteFileBytes(width, height, words));
}

inline bool SameCellAs(const Cell& a, PaletteIndex i) { return SameCell(a, PaletteCells[i]); }

// The back buffer's cells as palette indices (each test palette Cell is unique).
inline int CellIndex(const Cell& c) { return (uint8_t)c.Char.AsciiChar | (c.Attributes << 8); }

using support::CopyBackBuffer;
using support::SameFrame;

}  // namespace effects_test
