// mosaic.cpp - shrinks the back buffer to 40 x 25 cells into one quadrant of
// the other buffer.
//
// Each output cell is the average colour of a 2 x 2 block of back buffer
// cells: the four 8-bit channels are summed and the sum shifted right by 6,
// which gives the upper four bits of the average, a ColourCube level. Cells
// outside the palette count as entry 0. Only the quadrant's 1000 cells of the
// other buffer are written; the back buffer is left as it was.
#include "compose/mosaic.h"

#include "colour/palette.h"
#include "console/frame.h"

void QuadrantShrink(int quadrant) {
    int x0 = (quadrant == 1 || quadrant == 3) ? 40 : 0;
    int y0 = (quadrant == 2 || quadrant == 3) ? 25 : 0;
    Cell* other = OtherBuffer();
    for (int oy = 0; oy < 25; oy++)
        for (int ox = 0; ox < 40; ox++) {
            const Cell* top = &BackBuffer[(2 * oy) * SCREEN_WIDTH + 2 * ox];
            const Cell* bottom = top + SCREEN_WIDTH;
            uint32_t c[4] = {PaletteRGB[PaletteIndexOf(top[0])], PaletteRGB[PaletteIndexOf(top[1])],
                             PaletteRGB[PaletteIndexOf(bottom[0])], PaletteRGB[PaletteIndexOf(bottom[1])]};
            int r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; k++) {
                r += (c[k] >> 16) & 0xFF;
                g += (c[k] >> 8) & 0xFF;
                b += c[k] & 0xFF;
            }
            other[(y0 + oy) * SCREEN_WIDTH + x0 + ox] = PaletteCells[ColourCube[r >> 6][g >> 6][b >> 6]];
        }
}
