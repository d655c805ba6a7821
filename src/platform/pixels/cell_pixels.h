// cell_pixels.h - the console's cells as pixels, for pictures and videos.
//
// Each cell is drawn with the 8 x 8 code page 437 font (font8x8.h): glyph
// pixels in the foreground colour (attribute bits 0-3), the rest in the
// background colour (bits 4-7), each font pixel a square of scale x scale
// pixels; 80 x 50 cells make 640 x 400 pixels at scale 1. Colours are the
// console colours of ConsoleColours.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/console.h"

constexpr int PICTURE_CELL_PIXELS = 8;

inline int PictureWidth(int scale) { return CONSOLE_COLUMNS * PICTURE_CELL_PIXELS * scale; }
inline int PictureHeight(int scale) { return CONSOLE_ROWS * PICTURE_CELL_PIXELS * scale; }

typedef CHAR_INFO ConsoleCells[CONSOLE_ROWS][CONSOLE_COLUMNS];

// One console colour number (0-15) per pixel, row-major.
void DrawCellColours(const ConsoleCells& cells, int scale, uint8_t* pixels);

// Three bytes (red, green, blue) per pixel, row-major: ffmpeg's rgb24.
void DrawCellsRgb(const ConsoleCells& cells, int scale, uint8_t* pixels);

// The cells as a PNG file's bytes (16-colour palette).
std::vector<uint8_t> EncodeCellsPng(const ConsoleCells& cells, int scale);
