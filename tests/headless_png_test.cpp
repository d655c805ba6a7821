// headless_png_test.cpp - the checksums, our deflate and PNG writer, the 8 x 8
// font and the drawing of cells as pixels.
#include <gtest/gtest.h>

#include <string>

#include "headless_inflate.h"
#include "platform/console_colours.h"
#include "platform/font8x8.h"
#include "platform/headless_picture.h"
#include "platform/headless_sha256.h"
#include "platform/png.h"

using namespace headless;

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(headlessChecksums, KnownValues) {
    const std::vector<uint8_t> digits = Bytes("123456789");
    EXPECT_EQ(Crc32(digits.data(), digits.size()), 0xCBF43926u);
    EXPECT_EQ(Crc32(digits.data() + 4, 5, Crc32(digits.data(), 4)), 0xCBF43926u);  // continued
    const std::vector<uint8_t> wiki = Bytes("Wikipedia");
    EXPECT_EQ(Adler32(wiki.data(), wiki.size()), 0x11E60398u);
    std::vector<uint8_t> ones(100000, 0xFF);  // long enough to need the modulo inside
    EXPECT_EQ(Adler32(ones.data(), ones.size()), 0x149A302Cu);
}

TEST(headlessChecksums, Sha256KnownValues) {
    struct Case {
        std::string input;
        size_t repeat;
        const char* digest;
    };
    const Case cases[] = {
        {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits in the first block
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        Sha256 hash;
        for (size_t i = 0; i < c.repeat; i++) hash.Add(c.input.data(), c.input.size());
        EXPECT_EQ(hash.HexDigest(), c.digest) << "input \"" << c.input.substr(0, 10) << "\" x " << c.repeat;
    }
}

TEST(headlessDeflate, TestDecoderReadsZlibsOwnStreams) {
    // Made by zlib at level 9 (a dynamic-code block): the decoder the tests
    // below rely on must read a stream it did not write itself.
    const std::vector<uint8_t> stream = {
        0x78, 0xDA, 0x65, 0xD3, 0x4B, 0x0A, 0x02, 0x31, 0x10, 0x84, 0xE1, 0xAB, 0xCC, 0x11, 0x52, 0x49, 0xE7, 0x85,
        0xA7, 0x11, 0x99, 0xD9, 0x8D, 0x0B, 0xBD, 0x3F, 0xF8, 0xA0, 0x3B, 0x03, 0x55, 0x2B, 0xE1, 0x47, 0x4C, 0xBE,
        0xB4, 0x7D, 0xBC, 0xEE, 0xE7, 0xBE, 0xA5, 0xED, 0xFD, 0xD8, 0x9F, 0xDF, 0xCF, 0xDB, 0x76, 0xFC, 0x43, 0xF7,
        0x80, 0x08, 0xF0, 0x90, 0x23, 0x0C, 0x0F, 0x25, 0x42, 0xF6, 0x60, 0x11, 0xA6, 0x87, 0x1A, 0xA1, 0x78, 0x68,
        0xEB, 0x47, 0xE3, 0xDC, 0x1E, 0xC5, 0x3C, 0x8C, 0xF5, 0x95, 0x38, 0x78, 0x46, 0xA9, 0x71, 0xB5, 0x75, 0x59,
        0xC4, 0xD1, 0x58, 0xD7, 0x6D, 0x51, 0xD6, 0x7D, 0xE3, 0x28, 0x14, 0x31, 0x1A, 0x23, 0x51, 0x59, 0x89, 0xC6,
        0x4C, 0x74, 0x76, 0x62, 0x30, 0x14, 0x53, 0xA4, 0x39, 0x31, 0x35, 0x09, 0x15, 0x4C, 0xCD, 0x22, 0x2D, 0x0C,
        0x35, 0x76, 0x56, 0x66, 0x36, 0x56, 0x76, 0x46, 0x0E, 0x36, 0x4E, 0x21, 0x26, 0x21, 0x42, 0x88, 0xD7, 0x9B,
        0x9B, 0xBC, 0xF9, 0x65, 0x34, 0x99, 0x67, 0xD5, 0x79, 0x36, 0x99, 0x67, 0x97, 0x79, 0x0E, 0x99, 0xE7, 0x94,
        0x3F, 0x6D, 0x62, 0x6A, 0x92, 0x71, 0x32, 0x35, 0xB3, 0xB4, 0x08, 0xD4, 0xD8, 0x59, 0x85, 0xD9, 0x58, 0xD9,
        0x05, 0x39, 0xD8, 0x38, 0x85, 0xA8, 0x6B, 0x29, 0x7B, 0x09, 0x59, 0x4C, 0xC8, 0x66, 0x42, 0x56, 0x13, 0xB2,
        0x9B, 0xD0, 0xE5, 0xFC, 0xBD, 0xF9, 0x07, 0x1F, 0x98, 0x42, 0x58};
    std::string expected;
    for (int i = 0; i < 60; i++) expected += "frame " + std::to_string(i * 7 % 13) + " scene " + std::to_string(i % 21) + "; ";
    std::vector<uint8_t> out;
    std::string why;
    ASSERT_TRUE(Inflate(stream, out, why)) << why;
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);
}

TEST(headlessDeflate, RoundTrips) {
    std::vector<std::vector<uint8_t>> inputs;
    inputs.push_back({});
    inputs.push_back({42});
    inputs.push_back(Bytes("abcabcabcabcabcabcabc"));                   // overlapping match
    inputs.push_back(std::vector<uint8_t>(100000, 7));                    // runs longer than 258
    std::vector<uint8_t> noise(70000);
    uint32_t state = 1;
    for (uint8_t& b : noise) b = (uint8_t)((state = state * 214013 + 2531011) >> 16);
    inputs.push_back(noise);                                               // no matches, window wraps
    std::vector<uint8_t> far = noise;
    far.insert(far.end(), noise.begin(), noise.begin() + 40000);          // repeats beyond the window
    far.insert(far.end(), noise.end() - 32768, noise.end());              // distance exactly 32768 possible
    inputs.push_back(far);
    for (size_t i = 0; i < inputs.size(); i++) {
        const std::vector<uint8_t> stream = ZlibCompress(inputs[i].data(), inputs[i].size());
        std::vector<uint8_t> out;
        std::string why;
        ASSERT_TRUE(Inflate(stream, out, why)) << "input " << i << ": " << why;
        EXPECT_TRUE(out == inputs[i]) << "input " << i << " came back different";
    }
    // Long runs must really be compressed.
    EXPECT_LT(ZlibCompress(inputs[3].data(), inputs[3].size()).size(), 1000u);
}

TEST(headlessPng, PaletteImageReadsBack) {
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

TEST(headlessFont, ShadeAndBlockGlyphsCoverWhatThePaletteAssumes) {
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

TEST(headlessPicture, CellsBecomeFontPixelsInConsoleColours) {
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
