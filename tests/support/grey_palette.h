// raster_fixture.h - a palette of 256 greys for the rasterizer and globe tests.
//
// Entry i is glyph i with attribute 7 and colour (i, i, i), so every entry is
// its own Cell value and a cleared cell (a space with attribute 0) is none of them.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "colour/palette.h"
#include "console/frame.h"
#include "globe/raster.h"

inline std::string WriteGreyPalette() {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("vorpaline_greys_" + std::to_string(getpid()) + ".pal")).string();
    FILE* file = fopen(path.c_str(), "wb");
    unsigned char header[2] = {0, 1};  // 256, little-endian
    fwrite(header, 1, 2, file);
    for (int i = 0; i < 256; i++) {
        unsigned char entry[5] = {(unsigned char)i, 7, (unsigned char)i, (unsigned char)i, (unsigned char)i};
        fwrite(entry, 1, 5, file);
    }
    fclose(file);
    return path;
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
