// render_globe.cpp - draws globe frames and writes each as a PPM picture.
//
//   render_globe OUT_PREFIX [FRAMES [STEP_MS [FIRST_MS]]]
//
// Run from the repository root (it reads data/default.pal, data/earth.spr and
// data/sphere.msh). Advances the globe by FIRST_MS (default 0), then draws
// FRAMES frames (default 1), STEP_MS (default 500) apart, into
// OUT_PREFIX-000.ppm, OUT_PREFIX-001.ppm, ... Each cell becomes a block of
// 8 x 9 pixels in its palette colour (cells are narrower than tall: the
// globe's horizontal scale is 288 to the vertical 256); blank cells are black.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "colour/palette.h"
#include "console/frame.h"
#include "globe/globe.h"

static const int CELL_WIDTH = 8;
static const int CELL_HEIGHT = 9;

static bool WritePicture(const char* path) {
    const int width = SCREEN_WIDTH * CELL_WIDTH, height = SCREEN_HEIGHT * CELL_HEIGHT;
    std::vector<unsigned char> pixels((size_t)width * height * 3);
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            const Cell& cell = BackBuffer[y * SCREEN_WIDTH + x];
            bool blank = (uint8_t)cell.Char.AsciiChar == 32 && cell.Attributes == 0;
            uint32_t rgb = blank ? 0 : PaletteRGB[PaletteIndexOf(cell)];
            for (int py = 0; py < CELL_HEIGHT; py++) {
                for (int px = 0; px < CELL_WIDTH; px++) {
                    unsigned char* p = &pixels[(((size_t)(y * CELL_HEIGHT + py) * width) + x * CELL_WIDTH + px) * 3];
                    p[0] = (rgb >> 16) & 0xFF;
                    p[1] = (rgb >> 8) & 0xFF;
                    p[2] = rgb & 0xFF;
                }
            }
        }
    }
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    fprintf(f, "P6\n%d %d\n255\n", width, height);
    bool ok = fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
    return fclose(f) == 0 && ok;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: render_globe OUT_PREFIX [FRAMES [STEP_MS [FIRST_MS]]]\n");
        return 2;
    }
    int frames = argc > 2 ? atoi(argv[2]) : 1;
    int step = argc > 3 ? atoi(argv[3]) : 500;
    int first = argc > 4 ? atoi(argv[4]) : 0;
    if (!LoadPalette()) {
        fprintf(stderr, "render_globe: cannot load data/default.pal\n");
        return 1;
    }
    if (!SetupGlobe()) {
        fprintf(stderr, "render_globe: globe set-up failed\n");
        ReleaseGlobe();
        ReleasePalette();
        return 1;
    }
    if (first) GlobeEffect(first);
    int status = 0;
    for (int i = 0; i < frames && status == 0; i++) {
        GlobeEffect(step);  // draws with the angles before the step
        char path[1024];
        snprintf(path, sizeof path, "%s-%03d.ppm", argv[1], i);
        if (!WritePicture(path)) {
            fprintf(stderr, "render_globe: cannot write %s\n", path);
            status = 1;
        }
    }
    ReleaseGlobe();
    ReleasePalette();
    return status;
}
