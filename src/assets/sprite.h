// sprite.h - sprite files, the sprite blitter.
//
// A Sprite is a rectangle of palette indices (-2 is transparent). The file is
// little-endian: int16 width, int16 height, then a run-length cell stream of
// int16 words (a word other than -1 is one cell; -1, value, count is a run).
#pragma once
#include <cstdint>
#include "colour/palette.h"

struct Sprite {
    int16_t width;
    int16_t height;
    PaletteIndex* cells;  // width * height, row-major
};

// False (out untouched, a message on standard error) for a file that cannot
// be opened, a negative or implausible size, or a stream that ends early.
bool LoadSprite(const char* path, Sprite& out);
// -2 cells are skipped; other cells outside the palette draw as entry 0.
void DrawSprite(Sprite sprite, int x, int y);
void ReleaseSprite(Sprite sprite);
