// headless_png_test.cpp - the PNG writer, the 8 x 8 font and the drawing of
// cells as pixels.
#include <gtest/gtest.h>

#include <string>

#include "platform/console_colours.h"
#include "platform/pixels/font8x8.h"
#include "platform/pixels/cell_pixels.h"
#include "platform/pixels/png.h"
#include "support/png_reader.h"

namespace {


TEST(HeadlessPng, PaletteImageReadsBack) {
    for (int paletteSize : {16, 200}) {  // bit depth 4 and 8
        const int width = 7, height = 5;  // odd width: the last nibble of each row is padding
        std::vector<uint8_t> pixels(width * height);
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (uint8_t)(i * 5 % paletteSize);
        std::vector<uint8_t> palette(paletteSize * 3);
        for (size_t i = 0; i < palette.size(); i++) palette[i] = (uint8_t)(i * 37);
        const std::vector<uint8_t> png =
            EncodeIndexedPng(width, height, pixels.data(), (const uint8_t(*)[3])palette.data(), paletteSize);
        PngImage image;
        std::string why;
        ASSERT_TRUE(ReadPalettePng(png, image, why)) << why;
        EXPECT_EQ(image.width, (uint32_t)width);
        EXPECT_EQ(image.height, (uint32_t)height);
        EXPECT_EQ(image.depth, paletteSize <= 16 ? 4 : 8);
        EXPECT_TRUE(image.palette == palette);
        EXPECT_TRUE(image.indices == pixels);
    }
}

TEST(HeadlessFont, ShadeAndBlockGlyphsCoverWhatThePaletteAssumes) {
    auto pixelsSet = [](int glyph) {
        int n = 0;
        for (int row = 0; row < 8; row++) n += __builtin_popcount(Font8x8[glyph][row]);
        return n;
    };
    EXPECT_EQ(pixelsSet(0), 0);
    EXPECT_EQ(pixelsSet(' '), 0);
    EXPECT_EQ(pixelsSet(176), 16);  // light shade, a quarter
    EXPECT_EQ(pixelsSet(177), 32);  // medium shade, a half
    EXPECT_EQ(pixelsSet(178), 48);  // dark shade, three quarters
    EXPECT_EQ(pixelsSet(219), 64);  // full block
    EXPECT_EQ(pixelsSet(220), 32);  // lower half block
    for (int row = 0; row < 8; row++) EXPECT_EQ(Font8x8[220][row], row < 4 ? 0x00 : 0xFF);
    for (int glyph = 1; glyph < 256; glyph++) {
        if (glyph == ' ' || glyph == 255) continue;
        EXPECT_GT(pixelsSet(glyph), 0) << "glyph " << glyph << " is empty";
    }
}

TEST(HeadlessPicture, CellsBecomeFontPixelsInConsoleColours) {
    static ConsoleCells cells;
    for (auto& row : cells)
        for (CHAR_INFO& cell : row) {
            cell.Char.UnicodeChar = ' ';
            cell.Attributes = 0x10;  // blue background
        }
    cells[0][0].Char.UnicodeChar = 0x0100 | 220;  // the high byte of the character field is ignored
    cells[0][0].Attributes = 0xFF4E;             // and so are the attribute's upper bits
    cells[49][79].Char.UnicodeChar = 219;
    cells[49][79].Attributes = 0x0C;

    for (int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const int width = PictureWidth(scale), height = PictureHeight(scale);
        ASSERT_EQ(width, 640 * scale);
        ASSERT_EQ(height, 400 * scale);
        std::vector<uint8_t> colours((size_t)width * height), rgb((size_t)width * height * 3);
        DrawCellColours(cells, scale, colours.data());
        DrawCellsRgb(cells, scale, rgb.data());
        auto at = [&](int x, int y) { return colours[(size_t)y * width + x]; };
        // Cell (0,0): the top half in the background (4), the bottom in the foreground (14).
        EXPECT_EQ(at(0, 0), 4);
        EXPECT_EQ(at(8 * scale - 1, 4 * scale - 1), 4);
        EXPECT_EQ(at(0, 4 * scale), 14);
        EXPECT_EQ(at(8 * scale - 1, 8 * scale - 1), 14);
        EXPECT_EQ(at(8 * scale, 0), 1);  // the next cell: a blue space
        EXPECT_EQ(at(width - 1, height - 1), 12);
        EXPECT_EQ(at(width - 8 * scale - 1, height - 1), 1);
        for (size_t i = 0; i < colours.size(); i++) {
            const ConsoleRGB& c = ConsoleColours[colours[i]];
            ASSERT_TRUE(rgb[3 * i] == c.red && rgb[3 * i + 1] == c.green && rgb[3 * i + 2] == c.blue) << "pixel " << i;
        }
        PngImage image;
        std::string why;
        ASSERT_TRUE(ReadPalettePng(EncodeCellsPng(cells, scale), image, why)) << why;
        EXPECT_TRUE(image.indices == colours);
        ASSERT_EQ(image.palette.size(), 48u);
        EXPECT_EQ(image.palette[12 * 3], ConsoleColours[12].red);
    }
}

}  // namespace
