// grey_palette.h - a palette of 256 greys for the rasterizer and globe tests.
//
// Entry i is glyph i with attribute 7 and colour (i, i, i), so every entry is
// its own Cell value and a cleared cell (a space with attribute 0) is none of them.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "console/frame.h"
#include "globe/raster.h"
#include "support/data_files.h"
#include "support/files.h"

inline std::string WriteGreyPalette() {
    std::vector<support::PaletteEntry> entries;
    for (int i = 0; i < 256; i++) entries.push_back({(uint8_t)i, 7, (uint8_t)i, (uint8_t)i, (uint8_t)i});
    return support::WriteTempFile("greys.pal", support::PaletteFileBytes(entries));
}

// A cleared back buffer and a depth buffer as a globe frame starts it.
inline void ResetRasterFrame() {
    ClearFrame();
    for (double& d : DepthBuffer) d = 1e10;
}

inline bool CellDrawn(int x, int y) { return BackBuffer[y * 80 + x].Attributes == 7; }

// The palette index a drawn cell shows (its glyph byte), -1 for an untouched cell.
inline int CellIndex(int x, int y) {
    return CellDrawn(x, y) ? (uint8_t)BackBuffer[y * 80 + x].Char.AsciiChar : -1;
}

class GreyPaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string path = WriteGreyPalette();
        ASSERT_TRUE(LoadPaletteFile(path.c_str()));
        std::filesystem::remove(path);
        ResetRasterFrame();
    }
    void TearDown() override { ReleasePalette(); }
};
