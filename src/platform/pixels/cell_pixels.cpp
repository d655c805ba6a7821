// cell_pixels.cpp - drawing cells with the 8 x 8 font; PNG of a console picture.
//
// Every output is drawn the same way: one pixel row of the console at a
// time as colour numbers at scale 1 (DrawColourRow), then widened into the
// output's format and repeated for the scale.
#include "platform/pixels/cell_pixels.h"

#include <algorithm>

#include "platform/console_colours.h"
#include "platform/pixels/font8x8.h"
#include "platform/pixels/png.h"

namespace {

constexpr int ROW_PIXELS = CONSOLE_COLUMNS * PICTURE_CELL_PIXELS;

bool CursorInside(const CellCursor& cursor) {
    return cursor.percent > 0 && cursor.column >= 0 && cursor.column < CONSOLE_COLUMNS && cursor.row >= 0 &&
           cursor.row < CONSOLE_ROWS;
}

// Console pixel row y (0-399) as colour numbers, 640 of them.
void DrawColourRow(const ConsoleCells& cells, int y, const CellCursor& cursor, uint8_t* out) {
    const int row = y / PICTURE_CELL_PIXELS, fontRow = y % PICTURE_CELL_PIXELS;
    for (int column = 0; column < CONSOLE_COLUMNS; column++) {
        const CHAR_INFO& cell = cells[row][column];
        const uint8_t bits = FONT_8X8[cell.Char.UnicodeChar & 0xFF][fontRow];
        const uint8_t foreground = cell.Attributes & 15, background = (cell.Attributes >> 4) & 15;
        for (int x = 0; x < PICTURE_CELL_PIXELS; x++) *out++ = bits & (0x80 >> x) ? foreground : background;
    }
    if (CursorInside(cursor) && row == cursor.row &&
        fontRow >= PICTURE_CELL_PIXELS - CursorPixelRows(cursor.percent)) {
        const uint8_t foreground = cells[row][cursor.column].Attributes & 15;
        std::fill_n(out - ROW_PIXELS + cursor.column * PICTURE_CELL_PIXELS, PICTURE_CELL_PIXELS, foreground);
    }
}

// Draws every row through widen(colours, line), which writes one output line
// at scale from the 640 colour numbers and returns it; the other scale - 1
// lines are copies of it, `lineBytes` long, `pitchBytes` apart.
template <class Widen>
void DrawRows(const ConsoleCells& cells, int scale, const CellCursor& cursor, uint8_t* pixels, size_t pitchBytes,
              size_t lineBytes, Widen widen) {
    uint8_t colours[ROW_PIXELS];
    for (int y = 0; y < CONSOLE_ROWS * PICTURE_CELL_PIXELS; y++) {
        DrawColourRow(cells, y, cursor, colours);
        uint8_t* line = pixels + (size_t)y * scale * pitchBytes;
        widen(colours, line);
        for (int s = 1; s < scale; s++) std::copy(line, line + lineBytes, line + (size_t)s * pitchBytes);
    }
}

}  // namespace

int CursorPixelRows(int percent) {
    if (percent <= 0) return 0;
    if (percent >= 100) return PICTURE_CELL_PIXELS;
    return (PICTURE_CELL_PIXELS * percent + 99) / 100;
}

void DrawCellColours(const ConsoleCells& cells, int scale, uint8_t* pixels, const CellCursor& cursor) {
    const size_t width = (size_t)PictureWidth(scale);
    DrawRows(cells, scale, cursor, pixels, width, width, [scale](const uint8_t* colours, uint8_t* out) {
        for (int x = 0; x < ROW_PIXELS; x++)
            for (int s = 0; s < scale; s++) *out++ = colours[x];
    });
}

void DrawCellsRgb(const ConsoleCells& cells, int scale, uint8_t* pixels, const CellCursor& cursor) {
    const size_t bytes = (size_t)PictureWidth(scale) * 3;
    DrawRows(cells, scale, cursor, pixels, bytes, bytes, [scale](const uint8_t* colours, uint8_t* out) {
        for (int x = 0; x < ROW_PIXELS; x++) {
            const ConsoleRGB& colour = CONSOLE_COLOURS[colours[x]];
            for (int s = 0; s < scale; s++) {
                *out++ = colour.red;
                *out++ = colour.green;
                *out++ = colour.blue;
            }
        }
    });
}

void DrawCellsPacked(const ConsoleCells& cells, int scale, const uint32_t colours[16], uint32_t* pixels,
                     size_t pitch, const CellCursor& cursor) {
    DrawRows(cells, scale, cursor, (uint8_t*)pixels, pitch * 4, (size_t)PictureWidth(scale) * 4,
             [scale, colours](const uint8_t* numbers, uint8_t* line) {
                 uint32_t* out = (uint32_t*)line;
                 for (int x = 0; x < ROW_PIXELS; x++)
                     for (int s = 0; s < scale; s++) *out++ = colours[numbers[x]];
             });
}

std::vector<uint8_t> EncodeCellsPng(const ConsoleCells& cells, int scale, const CellCursor& cursor) {
    std::vector<uint8_t> pixels((size_t)PictureWidth(scale) * PictureHeight(scale));
    DrawCellColours(cells, scale, pixels.data(), cursor);
    uint8_t palette[16][3];
    for (int i = 0; i < 16; i++) {
        palette[i][0] = CONSOLE_COLOURS[i].red;
        palette[i][1] = CONSOLE_COLOURS[i].green;
        palette[i][2] = CONSOLE_COLOURS[i].blue;
    }
    return EncodeIndexedPng(PictureWidth(scale), PictureHeight(scale), pixels.data(), palette, 16);
}
