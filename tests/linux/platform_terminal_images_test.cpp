// platform_terminal_images_test.cpp - frames as kitty graphics protocol and
// sixel images: the bytes against the protocols' documented forms, decoded
// back to the renderer's pixels. (A real xterm shows them in
// scripts/test-terminal-pixels.sh.)
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/pixels/cell_pixels.h"
#include "platform/terminal/images.h"
#include "terminal_emulator.h"

namespace {

// Fills the grid from a fixed-seed generator, so each run compares the same picture and a failure
// can be repeated. The unsigned state wraps modulo 2^32, which is well defined.
std::unique_ptr<ConsoleModel> Picture() {
    auto model = std::make_unique<ConsoleModel>();
    uint32_t state = 7;
    for (auto& row : model->cells)
        for (CHAR_INFO& cell : row) {
            state = state * 214013u + 2531011u;
            // Bit 16 of the state picks between character codes 176 to 178 and the letters A to Z;
            // the bits above it pick which one. The first state is 4029102, and shifted right by
            // 16 that is 61: odd, so the cell gets 176 + 30 % 3 = 176, and its attribute byte is
            // 3.
            cell.Char.UnicodeChar = (WCHAR)(state >> 16 & 1 ? 176 + (state >> 17) % 3 : 'A' + (state >> 17) % 26);
            cell.Attributes = (WORD)((state >> 20) & 0xFF);
        }
    return model;
}

// Collects six bits per digit and emits a byte whenever eight are waiting. For "Zg==" the digits
// 25 and 32 make 1632 with 12 bits held; 1632 >> 4 is 102, the letter f, and the four spare bits
// are dropped. Decoding stops at the first '=', so padding is valid only at the very end of the
// joined text.
std::vector<uint8_t> Base64Decode(const std::string& text) {
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        const size_t v = digits.find(c);
        EXPECT_NE(v, std::string::npos) << c;
        bits = bits << 6 | (uint32_t)v;
        if ((count += 6) >= 8) {
            count -= 8;
            // Older bits stay in the accumulator above the wanted byte; the cast cuts them off, so
            // it never needs clearing.
            out.push_back((uint8_t)(bits >> count));
        }
    }
    return out;
}

// The lengths 0 to 6 cover each remainder modulo 3 twice or more, and so both padded endings, plus
// empty input, which must append nothing.
TEST(PlatformTerminalImages, Base64OfEveryLength) {
    const char* cases[][2] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                              {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        std::string out;
        AppendBase64(out, (const uint8_t*)c[0], strlen(c[0]));
        EXPECT_EQ(out, c[1]);
    }
}

// The kitty graphics protocol: escape code APC G <keys> ; <payload> ST,
// payloads of at most 4096 bytes of base64 with m=1 on all but the last;
// the keys only in the first.
TEST(PlatformTerminalImages, KittyImageIsThePngInChunks) {
    auto model = Picture();
    PixelLayout layout;
    layout.fits = true, layout.scale = 2, layout.offsetX = 3, layout.offsetY = 5;
    std::string out;
    AppendKittyImage(out, *model, layout);
    std::string payload;
    size_t at = 0;
    int chunks = 0;
    while (at < out.size()) {
        // Each escape has to start exactly where the previous one ended, so stray bytes between
        // chunks fail here. It is an ASSERT because the positions found below mean nothing without
        // the prefix.
        ASSERT_EQ(out.compare(at, 3, "\x1b_G"), 0) << at;
        const size_t semicolon = out.find(';', at), end = out.find("\x1b\\", at);
        ASSERT_NE(end, std::string::npos);
        const std::string keys = out.substr(at + 3, semicolon - at - 3), data = out.substr(semicolon + 1, end - semicolon - 1);
        at = end + 2;
        const bool last = at == out.size();
        const std::string first = chunks == 0 ? "a=T,f=100,i=1,p=1,q=2,C=1,X=3,Y=5," : "";
        EXPECT_EQ(keys, first + (last ? "m=0" : "m=1"));
        EXPECT_LE(data.size(), 4096u);
        // A chunk before the last must hold whole groups of four digits, so that it carries
        // complete bytes and the payloads can simply be joined.
        EXPECT_TRUE(last || data.size() % 4 == 0);
        payload += data;
        chunks++;
    }
    // Guards the test itself: with a single chunk the m=1 case would never be exercised.
    EXPECT_GT(chunks, 1);
    EXPECT_EQ(Base64Decode(payload), EncodeCellsPng(model->cells, 2));
    // The delete command must name the same image number, i=1, that the first chunk's keys assign.
    EXPECT_STREQ(KITTY_DELETE_IMAGE, "\x1b_Ga=d,d=I,i=1,q=2\x1b\\");
}

// Sixel (VT330/VT340): DCS P1;P2;P3 q, raster attributes "Pan;Pad;Ph;Pv,
// colour registers #n;2;r;g;b in percent, then per band of six rows #n
// followed by characters 63 + six bits (bit 0 the top row), !count
// repeating one, $ back to the band's start, - to the next band.
std::vector<uint8_t> DecodeSixel(const std::string& s, int& width, int& height, int percent[16][3]) {
    EXPECT_EQ(s.compare(0, 9, "\x1bP0;1;0q\""), 0);
    size_t at = 9;
    int pan = 0, pad = 0;
    EXPECT_EQ(sscanf(s.c_str() + at, "%d;%d;%d;%d", &pan, &pad, &width, &height), 4);
    EXPECT_EQ(pan, 1);
    EXPECT_EQ(pad, 1);
    // 255 marks a pixel not yet drawn, which no register from 0 to 15 can be mistaken for. A gap
    // left by the encoder therefore survives to the caller's comparison and fails it.
    std::vector<uint8_t> pixels((size_t)width * height, 255);
    at = s.find('#', at);
    int colour = 0, x = 0, band = 0;
    while (at < s.size() && s[at] != 0x1b) {
        const char c = s[at];
        if (c == '#') {  // a register's colour (#n;2;r;g;b) or the colour to draw with (#n)
            size_t p = at + 1;
            int n = 0;
            while (p < s.size() && isdigit((unsigned char)s[p])) n = n * 10 + (s[p++] - '0');
            // The character after the number tells the two forms apart: a semicolon begins a
            // definition, anything else means the register is selected for drawing.
            if (s[p] == ';') {
                int kind = 0, r = 0, g = 0, b = 0, used = 0;
                EXPECT_EQ(sscanf(s.c_str() + p, ";%d;%d;%d;%d%n", &kind, &r, &g, &b, &used), 4);
                EXPECT_EQ(kind, 2);
                if (n >= 0 && n < 16) percent[n][0] = r, percent[n][1] = g, percent[n][2] = b;
                p += (size_t)used;
            } else {
                colour = n;
            }
            at = p;
            continue;
        }
        int count = 1;
        if (c == '!') {
            int used = 0;
            sscanf(s.c_str() + at + 1, "%d%n", &count, &used);
            // Steps over '!' and the digits, leaving the position on the character to repeat. In
            // "!5~" the count is 5 and '~' is 126 - 63 = 63, so five columns get all six rows.
            at += 1 + (size_t)used;
        }
        const char d = s[at++];
        if (d == '$') {
            // Returning to column 0 in the same band lets another colour fill in the pixels that
            // earlier ones left out.
            x = 0;
        } else if (d == '-') {
            x = 0, band++;
        } else {
            EXPECT_TRUE(d >= 63 && d <= 126) << (int)d;
            for (int k = 0; k < count; k++, x++)
                for (int bit = 0; bit < 6; bit++)
                    if ((d - 63) >> bit & 1) {
                        const int y = band * 6 + bit;
                        // When the height is not a multiple of six, the last band's surplus bits
                        // must be clear. At 400 rows, band 66 begins at row 396 and only its bits
                        // 0 to 3 may be set.
                        EXPECT_TRUE(x < width && y < height);
                        if (x < width && y < height) {
                            EXPECT_EQ(pixels[(size_t)y * width + x], 255) << "drawn twice at " << x << "," << y;
                            pixels[(size_t)y * width + x] = (uint8_t)colour;
                        }
                    }
        }
    }
    // The loop stops at the first escape byte, and from there only the terminator may remain.
    EXPECT_EQ(s.substr(at), "\x1b\\");
    return pixels;
}

TEST(PlatformTerminalImages, SixelImageDecodesToTheRenderersPixels) {
    auto model = Picture();
    for (int scale : {1, 2}) {
        std::string out;
        AppendSixelImage(out, *model, scale);
        int width = 0, height = 0, percent[16][3] = {};
        const std::vector<uint8_t> decoded = DecodeSixel(out, width, height, percent);
        ASSERT_EQ(width, PictureWidth(scale));
        ASSERT_EQ(height, PictureHeight(scale));
        std::vector<uint8_t> expected((size_t)width * height);
        // The renderer's own output is the reference, as one colour number per pixel, the same
        // form the decoder returns.
        DrawCellColours(model->cells, scale, expected.data());
        EXPECT_TRUE(decoded == expected) << "scale " << scale;
        // The registers: each console colour to the nearest whole percent.
        for (int c = 0; c < 16; c++)
            for (int channel = 0; channel < 3; channel++) {
                const int value = (int)(ConsolePacked(c) >> (16 - 8 * channel) & 0xFF);
                // Adding 127, half the divisor, before dividing rounds to nearest: 170 gives 17127
                // / 255 = 67, where plain division would give 66.
                EXPECT_EQ(percent[c][channel], (value * 100 + 127) / 255) << c << " channel " << channel;
            }
    }
}

// The first two cases differ only in protocol. Sixel leaves the last row unused and starts on a
// cell boundary, so its 27 pixel margin becomes row 1 with offset 0; kitty keeps the remainder, so
// 35 pixels become row 2 with offset 5.
TEST(PlatformTerminalImages, LayoutIsTheLargestWholeScaleCentred) {
    struct Case {
        int columns, rows, cellWidth, cellHeight;
        const ImageProtocol* protocol;
        bool fits;
        int scale, column, row, offsetX, offsetY;
    } cases[] = {
        {170, 58, 8, 15, &SixelImages, true, 2, 5, 1, 0, 0},   // 1360 x 855 usable: 1280 x 800 at (40, 27)
        {170, 58, 8, 15, &KittyImages, true, 2, 5, 2, 0, 5},   // 1360 x 870: at (40, 35)
        {80, 27, 8, 15, &KittyImages, true, 1, 0, 0, 0, 2},    // 640 x 405
        {80, 27, 8, 15, &SixelImages, false, 0, 0, 0, 0, 0},   // 390 rows of pixels without the last row
        {79, 40, 8, 16, &KittyImages, false, 0, 0, 0, 0, 0},   // 632 pixels wide
        {100, 40, 0, 0, &KittyImages, false, 0, 0, 0, 0, 0},   // cell size unknown
        {200, 60, 10, 20, &KittyImages, true, 3, 4, 0, 0, 0},  // 2000 x 1200: 1920 x 1200 at (40, 0)
    };
    for (const Case& c : cases) {
        const PixelLayout l = ChoosePixelLayout(c.columns, c.rows, c.cellWidth, c.cellHeight, *c.protocol);
        const std::string what = std::to_string(c.columns) + " x " + std::to_string(c.rows) + " cells of " +
                                 std::to_string(c.cellWidth) + " x " + std::to_string(c.cellHeight);
        EXPECT_EQ(l.fits, c.fits) << what;
        // The remaining fields are not compared when the picture doesn't fit, so the zeros in
        // those cases are only placeholders.
        if (!c.fits) continue;
        EXPECT_EQ(l.scale, c.scale) << what;
        EXPECT_EQ(l.column, c.column) << what;
        EXPECT_EQ(l.row, c.row) << what;
        EXPECT_EQ(l.offsetX, c.offsetX) << what;
        EXPECT_EQ(l.offsetY, c.offsetY) << what;
    }
}

}  // namespace
