// cell_pixels.cpp - drawing cells with the 8 x 8 font; PNG of a console picture.
#include "platform/pixels/cell_pixels.h"

#include <algorithm>

#include "platform/console_colours.h"
#include "platform/pixels/font8x8.h"
#include "platform/pixels/png.h"

void DrawCellColours(const ConsoleCells& cells, int scale, uint8_t* pixels) {
    const int width = PictureWidth(scale);
    for (int row = 0; row < CONSOLE_ROWS; row++)
        for (int fontRow = 0; fontRow < PICTURE_CELL_PIXELS; fontRow++) {
            uint8_t* line = pixels + (size_t)(row * PICTURE_CELL_PIXELS + fontRow) * scale * width;
            uint8_t* out = line;
            for (int column = 0; column < CONSOLE_COLUMNS; column++) {
                const CHAR_INFO& cell = cells[row][column];
                const uint8_t bits = Font8x8[cell.Char.UnicodeChar & 0xFF][fontRow];
                const uint8_t foreground = cell.Attributes & 15, background = (cell.Attributes >> 4) & 15;
                for (int x = 0; x < PICTURE_CELL_PIXELS; x++) {
                    const uint8_t colour = bits & (0x80 >> x) ? foreground : background;
                    for (int s = 0; s < scale; s++) *out++ = colour;
                }
            }
            for (int s = 1; s < scale; s++) std::copy(line, line + width, line + (size_t)s * width);
        }
}

void DrawCellsRgb(const ConsoleCells& cells, int scale, uint8_t* pixels) {
    const int width = PictureWidth(scale);
    for (int row = 0; row < CONSOLE_ROWS; row++)
        for (int fontRow = 0; fontRow < PICTURE_CELL_PIXELS; fontRow++) {
            uint8_t* line = pixels + (size_t)(row * PICTURE_CELL_PIXELS + fontRow) * scale * width * 3;
            uint8_t* out = line;
            for (int column = 0; column < CONSOLE_COLUMNS; column++) {
                const CHAR_INFO& cell = cells[row][column];
                const uint8_t bits = Font8x8[cell.Char.UnicodeChar & 0xFF][fontRow];
                const ConsoleRGB& foreground = ConsoleColours[cell.Attributes & 15];
                const ConsoleRGB& background = ConsoleColours[(cell.Attributes >> 4) & 15];
                for (int x = 0; x < PICTURE_CELL_PIXELS; x++) {
                    const ConsoleRGB& colour = bits & (0x80 >> x) ? foreground : background;
                    for (int s = 0; s < scale; s++) {
                        *out++ = colour.red;
                        *out++ = colour.green;
                        *out++ = colour.blue;
                    }
                }
            }
            for (int s = 1; s < scale; s++) std::copy(line, line + width * 3, line + (size_t)s * width * 3);
        }
}

std::vector<uint8_t> EncodeCellsPng(const ConsoleCells& cells, int scale) {
    std::vector<uint8_t> pixels((size_t)PictureWidth(scale) * PictureHeight(scale));
    DrawCellColours(cells, scale, pixels.data());
    uint8_t palette[16][3];
    for (int i = 0; i < 16; i++) {
        palette[i][0] = ConsoleColours[i].red;
        palette[i][1] = ConsoleColours[i].green;
        palette[i][2] = ConsoleColours[i].blue;
    }
    return EncodeIndexedPng(PictureWidth(scale), PictureHeight(scale), pixels.data(), palette, 16);
}
