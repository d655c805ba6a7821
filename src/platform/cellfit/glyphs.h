// glyphs.h - the glyphs a terminal cell shows, by name, and their UTF-8
// (platform-internal).
//
// Glyph codes: 0-255 code page 437, as the console has them; after it the
// blocks the half mode's 24-bit cells use. The quadrant blocks: a single
// quadrant in the foreground (upper left, upper right, lower left, lower
// right), the diagonal (upper left and lower right), then each one's
// complement, the same cell in swapped colours. Then the lower eighth
// blocks, one, two, three, five, six and seven eighths of the cell from its
// bottom in the foreground (four is code page 437's lower half block), and
// the left eighth blocks in the same order (four: the left half block);
// these have no complement. How a terminal draws each block is in
// geometry.h.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstdint>

// Code page 437's blanks, shades and blocks.
enum : uint16_t {
    BLANK = 0,         // shows as a space
    SPACE = 32,
    LIGHT_SHADE = 176,
    MEDIUM_SHADE = 177,
    DARK_SHADE = 178,
    FULL_BLOCK = 219,
    LOWER_HALF = 220,
    LEFT_HALF = 221,
    RIGHT_HALF = 222,
    UPPER_HALF = 223,
    NO_BREAK_SPACE = 255,  // shows as a space
};

// The blocks after code page 437.
enum : uint16_t {
    QUADRANT_UPPER_LEFT = 256, QUADRANT_UPPER_RIGHT, QUADRANT_LOWER_LEFT, QUADRANT_LOWER_RIGHT, QUADRANT_DIAGONAL,
    QUADRANT_GLYPHS = 10,
    LOWER_EIGHTHS = 256 + QUADRANT_GLYPHS, LEFT_EIGHTHS = LOWER_EIGHTHS + 6, GLYPH_CODES = LEFT_EIGHTHS + 6
};
// The block of the lower (or left) k eighths of a cell, k 1-7.
constexpr uint16_t LowerEighthsGlyph(int k) { return k == 4 ? (uint16_t)LOWER_HALF : (uint16_t)(LOWER_EIGHTHS + k - 1 - (k > 4)); }
constexpr uint16_t LeftEighthsGlyph(int k) { return k == 4 ? (uint16_t)LEFT_HALF : (uint16_t)(LEFT_EIGHTHS + k - 1 - (k > 4)); }

// Whether a glyph shows as a space.
constexpr bool IsBlank(uint16_t glyph) { return glyph == BLANK || glyph == SPACE || glyph == NO_BREAK_SPACE; }
// The shades and the code page's block and line glyphs (176-223), and the blocks after it.
constexpr bool IsBlockOrLine(uint16_t glyph) {
    return (glyph >= LIGHT_SHADE && glyph <= UPPER_HALF) || (glyph >= QUADRANT_UPPER_LEFT && glyph < GLYPH_CODES);
}

// UTF-8 of a glyph code; 0 and 255 show as a space.
const char* Cp437Utf8(uint16_t glyph);
// Its length in bytes.
int GlyphBytes(uint16_t glyph);
