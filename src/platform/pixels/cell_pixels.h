// cell_pixels.h - the console's cells as pixels: the one renderer for
// pictures, videos, the window and anything else that shows the console.
//
// Each cell is drawn with the 8 x 8 code page 437 font (font8x8.h): glyph
// pixels in the foreground colour (attribute bits 0-3), the rest in the
// background colour (bits 4-7), each font pixel a square of scale x scale
// pixels; 80 x 50 cells make 640 x 400 pixels at scale 1. Colours are the
// console colours of CONSOLE_COLOURS, or any 16-entry table the caller gives.
//
// A text cursor, when given, covers the bottom rows of its cell (its size in
// percent of the cell's height, at least one row) in the cell's foreground
// colour, as a VGA text screen draws it.
//
// Outputs: one colour number per pixel (DrawCellColours), RGB bytes
// (DrawCellsRgb, ffmpeg's rgb24), 32-bit pixels from a caller's table in any
// byte order, with a row pitch (DrawCellsPacked: a window's texture, a
// canvas), or a PNG file's bytes (EncodeCellsPng).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/console.h"

constexpr int PICTURE_CELL_PIXELS = 8;

inline int PictureWidth(int scale) { return CONSOLE_COLUMNS * PICTURE_CELL_PIXELS * scale; }
inline int PictureHeight(int scale) { return CONSOLE_ROWS * PICTURE_CELL_PIXELS * scale; }

typedef CHAR_INFO ConsoleCells[CONSOLE_ROWS][CONSOLE_COLUMNS];

// The text cursor to draw: cell (column, row), covering `percent` (1-100) of
// the cell's height from the bottom. percent 0, or a cell outside the
// console, draws none.
struct CellCursor {
    int column = 0, row = 0;
    int percent = 0;
};

// Pixel rows of a cell that a cursor of `percent` covers (0 to 8).
int CursorPixelRows(int percent);

// One console colour number (0-15) per pixel, row-major.
void DrawCellColours(const ConsoleCells& cells, int scale, uint8_t* pixels, const CellCursor& cursor = {});

// Three bytes (red, green, blue) per pixel, row-major: ffmpeg's rgb24.
void DrawCellsRgb(const ConsoleCells& cells, int scale, uint8_t* pixels, const CellCursor& cursor = {});

// colours[c] for console colour c, one uint32_t per pixel; row y starts at
// pixels + y * pitch (pitch in pixels, at least PictureWidth(scale)).
void DrawCellsPacked(const ConsoleCells& cells, int scale, const uint32_t colours[16], uint32_t* pixels,
                     size_t pitch, const CellCursor& cursor = {});

// The cells as a PNG file's bytes (16-colour palette).
std::vector<uint8_t> EncodeCellsPng(const ConsoleCells& cells, int scale, const CellCursor& cursor = {});
