// render_sprite - renders a sprite file through the palette into a PPM.
//
// Usage: render_sprite PALETTE SPRITE OUT.ppm [--grey] [--flat] [--repeat NxM]
//   Each cell becomes 8 x 8 pixels drawn as the console would: the glyph's
//   coverage pattern (space none, 176 a quarter, 177 half, 178 three quarters,
//   219 all) in the foreground colour over the background, colours from
//   CONSOLE_COLOURS. --flat draws each cell as one pixel of its palette RGB.
//   --grey first sends every cell through the demo's grey filter: grey =
//   (R + G + B) / 3, ColourCube[grey >> 4] on the diagonal. --repeat tiles the
//   sprite N across and M down (to check seams). Transparent cells (-2) show
//   as a dark checkerboard; a cell outside the palette as magenta.
//   Convert to PNG with ImageMagick: convert OUT.ppm OUT.png
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/sprite.h"
#include "colour/palette.h"
#include "platform/console_colours.h"
#include "glyph_coverage.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: render_sprite PALETTE SPRITE OUT.ppm [--grey] [--flat] [--repeat NxM]\n");
        return 2;
    }
    bool grey = false, flat = false;
    int repeatX = 1, repeatY = 1;
    for (int i = 4; i < argc; i++) {
        if (!strcmp(argv[i], "--grey")) grey = true;
        else if (!strcmp(argv[i], "--flat")) flat = true;
        else if (!strcmp(argv[i], "--repeat") && i + 1 < argc) sscanf(argv[++i], "%dx%d", &repeatX, &repeatY);
    }
    if (!LoadPaletteFile(argv[1])) return 1;
    Sprite s{};
    if (!LoadSprite(argv[2], s)) return 1;
    int cell = flat ? 1 : 8;
    int W = s.width * repeatX * cell, H = s.height * repeatY * cell;
    std::vector<unsigned char> image((size_t)W * H * 3);
    for (int cy = 0; cy < s.height * repeatY; cy++)
        for (int cx = 0; cx < s.width * repeatX; cx++) {
            int v = s.cells[(cy % s.height) * s.width + cx % s.width];
            if (grey && IsPaletteIndex(v)) {
                uint32_t c = PaletteRGB[v];
                int n = (int)(((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3) >> 4;
                v = ColourCube[n][n][n];
            }
            for (int py = 0; py < cell; py++)
                for (int px = 0; px < cell; px++) {
                    unsigned char rgb[3];
                    if (v == TRANSPARENT_INDEX) {
                        unsigned char k = ((px / 4 + py / 4) % 2) ? 40 : 24;
                        rgb[0] = rgb[1] = rgb[2] = k;
                    } else if (!IsPaletteIndex(v)) {
                        rgb[0] = 255, rgb[1] = 0, rgb[2] = 255;
                    } else if (flat) {
                        uint32_t c = PaletteRGB[v];
                        rgb[0] = c >> 16 & 0xFF, rgb[1] = c >> 8 & 0xFF, rgb[2] = c & 0xFF;
                    } else {
                        int glyph = (uint8_t)PaletteCells[v].Char.AsciiChar;
                        int attribute = PaletteCells[v].Attributes;
                        const ConsoleRGB& k = CONSOLE_COLOURS[Covered(glyph, px, py) ? attribute & 15 : attribute >> 4 & 15];
                        rgb[0] = k.red, rgb[1] = k.green, rgb[2] = k.blue;
                    }
                    memcpy(&image[(((size_t)cy * cell + py) * W + cx * cell + px) * 3], rgb, 3);
                }
        }
    FILE* f = fopen(argv[3], "wb");
    if (!f) {
        fprintf(stderr, "render_sprite: cannot write %s\n", argv[3]);
        return 1;
    }
    fprintf(f, "P6\n%d %d\n255\n", W, H);
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);
    ReleaseSprite(s);
    ReleasePalette();
    return 0;
}
