// filters.cpp - whole-frame colour filters on the back buffer.
//
// Each filter looks every cell up in the palette (a cell outside the palette
// counts as entry 0), turns its colour into three 4-bit levels and replaces the
// cell with the palette Cell that the ColourCube holds for those levels.
#include "colour/filters.h"

#include "colour/palette.h"
#include "console/frame.h"

// Shows the frame in inverted colours: each channel's upper four bits flipped.
void NegativeFilter() {
    for (int i = 0; i < SCREEN_CELLS; i++) {
        uint32_t rgb = PaletteRGB[PaletteIndexOf(BackBuffer[i])];
        int R = (rgb >> 16) & 0xFF, G = (rgb >> 8) & 0xFF, B = rgb & 0xFF;
        int r4 = 15 - (R >> 4), g4 = 15 - (G >> 4), b4 = 15 - (B >> 4);
        BackBuffer[i] = PaletteCells[ColourCube[r4][g4][b4]];
    }
}

// Shows the frame in greys of the same brightness, from the cube's grey diagonal.
void GreyFilter() {
    for (int i = 0; i < SCREEN_CELLS; i++) {
        uint32_t rgb = PaletteRGB[PaletteIndexOf(BackBuffer[i])];
        int R = (rgb >> 16) & 0xFF, G = (rgb >> 8) & 0xFF, B = rgb & 0xFF;
        int grey = (R + G + B) / 3;
        int n = grey >> 4;
        BackBuffer[i] = PaletteCells[ColourCube[n][n][n]];
    }
}
