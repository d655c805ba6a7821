// bricks.cpp - the tunnel wall: 64 x 64, tiling both ways.
//
// Courses 4 rows high (one row of mortar, three of brick) and bricks 16 cells
// long (one column of mortar), every other course shifted by half a brick.
// 16 courses of 4 bricks fill the square exactly, so the pattern tiles. Each
// brick's colour varies a little (a hash of its course and place), its top
// row is lit and its bottom row darker; a few cells are speckled. Mid to
// bright throughout: the tunnel darkens it with depth.
#include "pictures.h"

Picture MakeBricks() {
    Picture p(64, 64, 0);
    const RGB mortar = {150, 146, 138};
    const RGB bases[] = {{184, 72, 40}, {168, 60, 36}, {200, 96, 48}, {176, 84, 60}, {150, 64, 40}};
    for (int y = 0; y < 64; y++) {
        int course = y / 4, row = y % 4;
        int shift = (course % 2) * 8;
        for (int x = 0; x < 64; x++) {
            int along = (x + 64 - shift) % 64;
            int brick = along / 16, column = along % 16;
            RGB c;
            if (row == 3 || column == 15) {
                c = Scale(mortar, 0.92 + 0.16 * Hash01(x, y, 7));
            } else {
                uint32_t id = course * 4 + brick;
                RGB base = bases[Hash(id, 1) % 5];
                base = Scale(base, 0.9 + 0.2 * Hash01(id, 2));
                if (row == 0) c = Mix(base, {255, 200, 150}, 0.35);
                else if (row == 2) c = Scale(base, 0.72);
                else c = base;
                if (Hash01(x, y, 3) < 0.06) c = Scale(c, 0.8);
            }
            p.At(x, y) = Nearest(c);
        }
    }
    return p;
}
