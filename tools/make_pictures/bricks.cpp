// bricks.cpp - the tunnel wall: 64 x 64, tiling both ways.
//
// Courses 4 rows high (one row of mortar, three of brick) and bricks 16 cells
// long (one column of joint), every other course shifted by half a brick.
// 16 courses of 4 bricks fill the square exactly, so the pattern tiles.
//
// The mortar is dark grey, four grey-filter levels below the brick faces,
// so the courses still read through the grey filter and the film. The
// joints between bricks are a dark brick red: they show in colour but
// leave the courses to carry the pattern. Each brick takes one of three
// close reds (a hash of its course and place) and is otherwise flat, with no
// highlights or speckles: the tunnel samples the texture ever more sparsely
// towards its far end, and every extra contrast in a course turns into moiré
// there.
#include "pictures.h"

static const RGB BRICK_FACES[] = {{192, 64, 64}, {191, 64, 64}, {160, 64, 64}};
static const RGB MORTAR = {32, 32, 32};
static const RGB JOINT = {96, 32, 32};

Picture MakeBricks() {
    Picture p(64, 64, 0);
    for (int y = 0; y < 64; y++) {
        int course = y / 4, row = y % 4;
        int shift = (course % 2) * 8;
        for (int x = 0; x < 64; x++) {
            int along = (x + 64 - shift) % 64;
            int brick = along / 16, column = along % 16;
            RGB c = row == 3 ? MORTAR : column == 15 ? JOINT : BRICK_FACES[Hash(course * 4 + brick, 1) % 3];
            p.At(x, y) = Nearest(c);
        }
    }
    return p;
}
