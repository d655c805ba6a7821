// compose_palette.h - a test palette for the filter, transition, mosaic and
// film tests, written to a temporary file and loaded with LoadPaletteFile.
//
// Entries 0..6 are named colours (glyph 219, attributes 0..6). Entry 0 is a
// light grey, so a cell outside the palette, which counts as entry 0, never
// looks like black. Then come 4096 entries, one at the centre of every
// ColourCube cell (glyphs 176..191 with every attribute byte), which makes
// the ColourCube a one-to-one table: each level triple has its own Cell, and
// a wrong level always shows as a wrong Cell.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "colour/palette.h"
#include "console/frame.h"
#include "platform/console.h"
#include "support/cells.h"
#include "support/data_files.h"
#include "support/files.h"

enum TestColour { LIGHT = 0, RED, WHITE, BLACK, ODD, DARK_RED, MIXED, NAMED_COLOURS };
constexpr int TEST_CUBE_BASE = NAMED_COLOURS;

inline const uint8_t TEST_NAMED_RGB[NAMED_COLOURS][3] = {
    {240, 240, 240}, {255, 0, 0}, {255, 255, 255}, {0, 0, 0}, {0x1F, 0x80, 0xF0}, {47, 0, 0}, {16, 128, 255},
};

inline bool LoadTestPalette() {
    std::vector<support::PaletteEntry> entries;
    for (int i = 0; i < NAMED_COLOURS; i++)
        entries.push_back({219, (uint8_t)i, TEST_NAMED_RGB[i][0], TEST_NAMED_RGB[i][1], TEST_NAMED_RGB[i][2]});
    for (int i = 0; i < 4096; i++) {
        int r4 = i >> 8, g4 = (i >> 4) & 15, b4 = i & 15;
        entries.push_back({(uint8_t)(176 + r4), (uint8_t)(i & 0xFF), (uint8_t)(8 + 16 * r4), (uint8_t)(8 + 16 * g4),
                           (uint8_t)(8 + 16 * b4)});
    }
    return LoadPaletteFile(support::WriteTempFile("compose.pal", support::PaletteFileBytes(entries)).c_str());
}

// The palette Cell of a named colour, and of the ColourCube entry for levels.
inline Cell Named(TestColour c) { return PaletteCells[c]; }
inline Cell Cube(int r4, int g4, int b4) { return PaletteCells[ColourCube[r4][g4][b4]]; }

using support::MakeCell;

inline bool CellsEqual(const Cell* a, const Cell* b, int n = SCREEN_CELLS) {
    for (int i = 0; i < n; i++)
        if (!SameCell(a[i], b[i]) || a[i].Char.UnicodeChar != b[i].Char.UnicodeChar) return false;
    return true;
}

// Loads the test palette once per suite and puts the back buffer back to buffer 0.
class ComposePaletteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadTestPalette()); }
    static void TearDownTestSuite() { ReleasePalette(); }
    void SetUp() override {
        ConsoleOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        if (CurrentBufferIndex != 0) SwapFrames();
    }
    void TearDown() override {
        if (CurrentBufferIndex != 0) SwapFrames();
    }
};
