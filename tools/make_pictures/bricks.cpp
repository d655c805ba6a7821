// bricks.cpp - the tunnel wall: 64 x 64, tiling both ways.
//
// Courses 4 rows high (one row of mortar, three of brick) and bricks 16 cells
// long (one column of mortar), every other course shifted by half a brick.
// 16 courses of 4 bricks fill the square exactly, so the pattern tiles. Each
// brick's colour varies a little (a hash of its course and place), its top
// row is lit and its bottom row darker; a few cells are speckled. Mid to
// bright throughout: the tunnel darkens it with depth.
#include "pictures.h"

// Brick families: lit top row, face, shaded bottom row; all palette colours.
struct BrickColours {
    RGB top, face, bottom;
};
static const BrickColours FAMILIES[] = {
    {{192, 64, 64}, {160, 64, 64}, {128, 32, 32}},   // dusky red
    {{224, 96, 96}, {192, 64, 64}, {144, 48, 48}},   // bright red
    {{192, 128, 64}, {192, 64, 0}, {160, 64, 0}},    // orange
    {{192, 128, 64}, {160, 96, 64}, {128, 64, 64}},  // tan
    {{160, 96, 64}, {128, 64, 64}, {96, 32, 32}},    // brown
};

Picture MakeBricks() {
    Picture p(64, 64, 0);
    const RGB mortar = {150, 146, 138};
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
                const BrickColours& f = FAMILIES[Hash(course * 4 + brick, 1) % 5];
                c = row == 0 ? f.top : row == 2 ? f.bottom : f.face;
                if (row == 1 && Hash01(x, y, 3) < 0.08) c = f.bottom;  // a few pits in the face
            }
            p.At(x, y) = Nearest(c);
        }
    }
    return p;
}
