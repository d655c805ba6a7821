// headless_png_test.cpp - the PNG writer, the 8 x 8 font and the drawing of
// cells as pixels.
#include <gtest/gtest.h>

#include <string>

#include "platform/pixels/font8x8.h"
#include "platform/pixels/cell_pixels.h"
#include "platform/pixels/png.h"
#include "support/png_reader.h"
#include "support/reference_colours.h"

namespace {


// Each palette size goes through the encoder and back through the reader, which must return the
// same size, colours and pixels. Sixteen entries is the largest palette expected at depth 4.
TEST(HeadlessPng, PaletteImageReadsBack) {
    for (int paletteSize : {16, 200}) {  // bit depth 4 and 8
        const int width = 7, height = 5;  // odd width: the last nibble of each row is padding
        std::vector<uint8_t> pixels(width * height);
        // Steps of 5 over 35 pixels reach all 16 indices of the small palette. With 200 entries
        // they run from 0 to 170 without wrapping, so many need more than four bits.
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (uint8_t)(i * 5 % paletteSize);
        std::vector<uint8_t> palette(paletteSize * 3);
        // 37 is odd, so the byte values repeat only after 256 steps. No two entries share a
        // colour, and a swapped channel or shifted entry would fail the comparison.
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
    // Each glyph is eight bytes, one per pixel row, so the set bits add up to between 0 and 64
    // pixels.
    auto pixelsSet = [](int glyph) {
        int n = 0;
        for (int row = 0; row < 8; row++) n += __builtin_popcount(FONT_8X8[glyph][row]);
        return n;
    };
    EXPECT_EQ(pixelsSet(0), 0);
    EXPECT_EQ(pixelsSet(' '), 0);
    EXPECT_EQ(pixelsSet(176), 16);  // light shade, a quarter
    EXPECT_EQ(pixelsSet(177), 32);  // medium shade, a half
    EXPECT_EQ(pixelsSet(178), 48);  // dark shade, three quarters
    EXPECT_EQ(pixelsSet(219), 64);  // full block
    EXPECT_EQ(pixelsSet(220), 32);  // lower half block
    // A count of 32 would also fit an upper half block or stripes, so each row is checked: 0 to 3
    // empty, 4 to 7 solid.
    for (int row = 0; row < 8; row++) EXPECT_EQ(FONT_8X8[220][row], row < 4 ? 0x00 : 0xFF);
    for (int glyph = 1; glyph < 256; glyph++) {
        // Glyph 0 and the space were found empty above; 255 may be empty or not.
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
    // A full block in colour 12 covers its black background, so the picture's last pixel must be
    // 12.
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
        // The two sides of the glyph's middle edge: at scale 2 the top half ends at pixel (15, 7)
        // and the bottom half starts at (0, 8).
        EXPECT_EQ(at(8 * scale - 1, 4 * scale - 1), 4);
        EXPECT_EQ(at(0, 4 * scale), 14);
        EXPECT_EQ(at(8 * scale - 1, 8 * scale - 1), 14);
        EXPECT_EQ(at(8 * scale, 0), 1);  // the next cell: a blue space
        EXPECT_EQ(at(width - 1, height - 1), 12);
        // One pixel left of the last cell, x = 631 at scale 1, which still belongs to the blue
        // space in column 78.
        EXPECT_EQ(at(width - 8 * scale - 1, height - 1), 1);
        for (size_t i = 0; i < colours.size(); i++) {
            // The packed colour holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7,
            // while the RGB buffer stores them as three bytes in that order.
            const uint32_t c = ConsolePacked(colours[i]);
            ASSERT_TRUE(rgb[3 * i] == (c >> 16) && rgb[3 * i + 1] == ((c >> 8) & 0xFF) && rgb[3 * i + 2] == (c & 0xFF))
                << "pixel " << i;
        }
        PngImage image;
        std::string why;
        ASSERT_TRUE(ReadPalettePng(EncodeCellsPng(cells, scale), image, why)) << why;
        EXPECT_TRUE(image.indices == colours);
        // All 16 console colours must be in the palette, though this picture uses only 1, 4, 12
        // and 14. The size is asserted first because the loop below indexes up to byte 47.
        ASSERT_EQ(image.palette.size(), 48u);
        for (int i = 0; i < 16; i++) {
            const uint32_t c = ConsolePacked(i);
            EXPECT_EQ(image.palette[i * 3], c >> 16);
            EXPECT_EQ(image.palette[i * 3 + 1], (c >> 8) & 0xFF);
            EXPECT_EQ(image.palette[i * 3 + 2], c & 0xFF);
        }
    }
}


// The window's and the page's output: 32-bit pixels from a caller's table,
// rows `pitch` apart; and the text cursor, which every output draws the same.
TEST(HeadlessPicture, PackedPixelsAndTheCursorMatchTheColourNumbers) {
    static ConsoleCells cells;
    for (int y = 0; y < CONSOLE_ROWS; y++)
        for (int x = 0; x < CONSOLE_COLUMNS; x++) {
            // Glyphs and attributes vary along rows and columns, so swapped coordinates or a wrong
            // row offset would change the picture.
            cells[y][x].Char.UnicodeChar = (WCHAR)((x * 7 + y * 13) & 0xFF);
            cells[y][x].Attributes = (WORD)((x + y * 3) & 0xFF);
        }
    cells[10][20].Char.UnicodeChar = ' ';
    cells[10][20].Attributes = 0x1E;  // yellow on blue: the cursor is yellow
    uint32_t table[16];
    // Sixteen distinct values that are not the console's own colours, so the packed output matches
    // only if it is looked up in this table.
    for (int i = 0; i < 16; i++) table[i] = 0xA0000000u + (uint32_t)i * 0x010203u;

    struct Case {
        int percent, rows;
    };
    // The expected heights fit rounding 8 * percent / 100 up: 1% gives one row, not none, and 99%
    // gives all eight.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{25, 2}, Case{50, 4}, Case{99, 8}, Case{100, 8}}) {
        SCOPED_TRACE("cursor " + std::to_string(c.percent) + "%");
        EXPECT_EQ(CursorPixelRows(c.percent), c.rows);
        // The cursor takes column before row, the reverse of the cells[10][20] indexing above.
        const CellCursor cursor{20, 10, c.percent};
        for (int scale : {1, 3}) {
            const int width = PictureWidth(scale), height = PictureHeight(scale);
            // The pitch counts pixels, not bytes, and leaves five spare at the end of each row.
            const size_t pitch = (size_t)width + 5;
            std::vector<uint8_t> plain((size_t)width * height), colours((size_t)width * height);
            std::vector<uint8_t> rgb((size_t)width * height * 3);
            std::vector<uint32_t> packed(pitch * height, 0xDEADBEEFu);
            DrawCellColours(cells, scale, plain.data());
            DrawCellColours(cells, scale, colours.data(), cursor);
            DrawCellsRgb(cells, scale, rgb.data(), cursor);
            DrawCellsPacked(cells, scale, table, packed.data(), pitch, cursor);
            for (int y = 0; y < height; y++)
                for (int x = 0; x < width; x++) {
                    const size_t i = (size_t)y * width + x;
                    // At scale 3 and 25%, the cell spans x 480 to 503 and y 240 to 263, and the
                    // cursor its last two font rows, y 258 to 263. With 0 rows the last condition
                    // can't hold, so nothing is covered.
                    const bool underCursor = x / (8 * scale) == 20 && y / (8 * scale) == 10 &&
                                             (y / scale) % 8 >= 8 - c.rows;
                    ASSERT_EQ(colours[i], underCursor ? 14 : plain[i]) << "pixel " << x << "," << y;
                    // From here c is the packed colour and hides the cursor case of the same name,
                    // so c.rows has to be read before this line.
                    const uint32_t c = ConsolePacked(colours[i]);
                    ASSERT_TRUE(rgb[3 * i] == (c >> 16) && rgb[3 * i + 1] == ((c >> 8) & 0xFF) && rgb[3 * i + 2] == (c & 0xFF));
                    ASSERT_EQ(packed[(size_t)y * pitch + x], table[colours[i]]);
                }
            // The spare pixels must keep their fill value: drawing may not write past the
            // picture's width.
            for (int y = 0; y < height; y++)
                for (size_t x = (size_t)width; x < pitch; x++) ASSERT_EQ(packed[(size_t)y * pitch + x], 0xDEADBEEFu);
        }
    }
    // A cursor outside the console draws nothing.
    std::vector<uint8_t> plain(640 * 400), outside(640 * 400);
    DrawCellColours(cells, 1, plain.data());
    // Column 80 is the first past the right edge. At 100% a cursor wrongly carried into the next
    // row would fill a whole cell there and show up in the comparison.
    DrawCellColours(cells, 1, outside.data(), CellCursor{80, 0, 100});
    EXPECT_TRUE(plain == outside);
    DrawCellColours(cells, 1, outside.data(), CellCursor{0, -1, 100});
    EXPECT_TRUE(plain == outside);
}

}  // namespace
