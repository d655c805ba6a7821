// font8x8.h - the 8 x 8 code page 437 font that pictures and videos draw cells with.
//
// FONT_8X8[glyph][row] holds one row of the glyph, top row first; bit 7 is the
// leftmost pixel. Generated into font8x8.cpp by tools/make_font8x8.cpp.
#pragma once
#include <cstdint>

extern const uint8_t FONT_8X8[256][8];
