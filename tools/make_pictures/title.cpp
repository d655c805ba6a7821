// title.cpp - the opening picture: 80 x 50, opaque.
//
// "VORPALINE" in 7 x 14 block letters across the middle, a metallic
// gradient from a white upper edge through cyan to deep blue, each stroke
// lit on its left and shaded on its right, outlined one cell in black.
// Behind it a night sky (stars, darkening upwards), a dim violet horizon
// and a faint perspective grid on the ground below. The letters span grey
// levels 3 to 15 through the grey filter while the background stays at 0 to
// 4, so the logo also reads on film.
#include <cmath>

#include "pictures.h"

static const int W = 80, H = 50;
static const int LOGO_TOP = 13;
static const int HORIZON = 33;

// Black at the top to a dark violet glow in the last rows above the
// horizon; jittered a little per cell so that the palette's steps do not
// show as straight bands.
static RGB Sky(int x, int y) {
    double t = y + (Hash01(x, y, 5) - 0.5) * 3;
    return Gradient({{4, {0, 0, 0}}, {18, {0, 0, 32}}, {29, {16, 0, 48}}, {32, {72, 8, 112}}}, t);
}

// How much of cell (x, y) below the horizon the grid's lines cover, 0..1,
// from 4 x 4 samples. The eye is one unit above the ground; lines run every
// unit along and across, and fade out towards the horizon.
static double GridCover(int x, int y) {
    const double focal = 16.0;  // rows per unit of height at depth 1
    int hits = 0;
    for (int sy = 0; sy < 4; sy++)
        for (int sx = 0; sx < 4; sx++) {
            double dy = y + (sy + 0.5) / 4 - HORIZON;
            double depth = focal / dy;
            double across = (x + (sx + 0.5) / 4 - W / 2.0) * depth / 9.0;
            double along = depth + 0.35;
            double fa = std::fabs(across - std::round(across)), fz = std::fabs(along - std::round(along));
            if (fa < 0.05 * depth || fz < 0.03 * depth * depth) hits++;
        }
    double fade = std::fmin(1.0, (y - HORIZON) / 12.0);
    fade *= fade;
    return hits / 16.0 * fade;
}

Picture MakeTitle() {
    Picture p(W, H, 0);
    RGB image[H][W];

    // Sky with stars, horizon glow, grid.
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            if (y < HORIZON) {
                image[y][x] = Sky(x, y);
                double star = Hash01(x, y, 11);
                if (star < 0.035) {
                    double b = Hash01(x, y, 12);
                    image[y][x] = b < 0.8 ? RGB{40, 40, 56} : b < 0.95 ? RGB{96, 96, 112} : RGB{176, 176, 192};
                }
            } else if (y == HORIZON) {
                double edge = std::fabs(x - W / 2.0) / (W / 2.0);
                image[y][x] = Mix({128, 32, 160}, {64, 0, 96}, edge);
            } else {
                double t = (y - HORIZON + (Hash01(x, y, 6) - 0.5) * 4) / 10.0;
                RGB ground = Mix({24, 0, 48}, {0, 0, 0}, t < 0 ? 0 : t > 1 ? 1 : t);
                image[y][x] = Mix(ground, {0, 80, 112}, GridCover(x, y));
            }
        }

    // The logo.
    const std::string word = "VORPALINE";
    int left = (W - TextWidth(LOGO_FONT, word, 1)) / 2;
    Mask logo(W, H);
    DrawText(logo, LOGO_FONT, word, 1, left, LOGO_TOP);
    const std::vector<Stop> metal = {
        {0, {255, 255, 255}}, {1, {160, 255, 255}}, {3, {0, 224, 255}}, {6, {0, 160, 255}},
        {7, {0, 96, 224}},    {9, {0, 80, 255}},    {13, {16, 48, 224}},
    };
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            if (logo.Get(x, y)) {
                RGB c = Gradient(metal, y - LOGO_TOP);
                if (!logo.Get(x - 1, y)) c = Mix(c, {255, 255, 255}, 0.25);
                else if (!logo.Get(x + 1, y)) c = Scale(c, 0.8);
                image[y][x] = c;
            } else {
                bool edge = false;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) edge = edge || logo.Get(x + dx, y + dy);
                if (edge || logo.Get(x - 1, y - 2) || logo.Get(x - 2, y - 2)) image[y][x] = {0, 0, 0};
            }
        }

    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) p.At(x, y) = Nearest(image[y][x]);
    return p;
}
