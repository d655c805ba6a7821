// end.cpp - the closing picture: 50 x 46, drawn at column 15, row 2 over the
// moving plasma.
//
// A framed panel: a one-cell frame of brass shades with rounded corners, and
// inside it an opaque panel running from dark blue to nearly black, with
// "THE END" in 6 x 10 letters (a gold gradient from a white top edge to a
// deep orange foot, outlined in black) over a thin rule and the credits in
// 3 x 5 capitals, all with two clear rows above and below. Everything
// outside the frame (the rows above and below it and the corners) is
// transparent, so the plasma moves around the panel.
#include <cmath>

#include "pictures.h"

static const int W = 50, H = 46;
static const int TOP = 2, BOTTOM = 43;  // the frame's rows; the panel lies between

Picture MakeEnd() {
    Picture p(W, H, -2);
    RGB image[H][W];
    bool opaque[H][W] = {};

    // Panel background: deep blue at the top to nearly black at the foot. The
    // palette's dark blues are 32 apart, so the blue between two of them is
    // ordered-dithered (a 4 x 4 Bayer matrix): an even texture, never a
    // ragged edge between two bands.
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = TOP + 1; y < BOTTOM; y++)
        for (int x = 1; x < W - 1; x++) {
            double t = (double)(y - TOP - 1) / (BOTTOM - TOP - 2);
            double blue = 104 - 72 * t;  // (0, 0, 32), never black, at the foot
            double below = std::floor(blue / 32) * 32;
            bool up = (blue - below) / 32 > (bayer[y % 4][x % 4] + 0.5) / 16;
            image[y][x] = {0, 0, below + (up ? 32 : 0)};
            opaque[y][x] = true;
        }

    // Frame: brass, brighter along the top and left, with rounded corners.
    for (int y = TOP; y <= BOTTOM; y++)
        for (int x = 0; x < W; x++) {
            bool onFrame = y == TOP || y == BOTTOM || x == 0 || x == W - 1;
            if (!onFrame) continue;
            bool corner = (x == 0 || x == W - 1) && (y == TOP || y == BOTTOM);
            if (corner) continue;
            double light = (y == TOP || x == 0) ? 1.0 : 0.6;
            double ripple = 0.85 + 0.15 * std::cos((x + y) * 0.9);
            image[y][x] = Scale({224, 192, 96}, light * ripple);
            opaque[y][x] = true;
        }
    // The corners' inner cells round the frame off.
    for (auto [x, y] : {std::pair{1, TOP + 1}, {W - 2, TOP + 1}, {1, BOTTOM - 1}, {W - 2, BOTTOM - 1}})
        image[y][x] = Scale({224, 192, 96}, 0.75);

    // "THE END".
    Mask big(W, H);
    const std::string words = "THE END";
    int left = (W - TextWidth(PANEL_FONT, words, 1)) / 2;
    const int bigTop = TOP + 3;
    DrawText(big, PANEL_FONT, words, 1, left, bigTop);
    const std::vector<Stop> gold = {
        {0, {255, 255, 255}}, {1, {255, 255, 128}}, {4, {255, 208, 0}}, {7, {255, 128, 0}}, {9, {192, 64, 0}},
    };
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            if (big.Get(x, y)) {
                RGB c = Gradient(gold, y - bigTop);
                if (!big.Get(x - 1, y)) c = Mix(c, {255, 255, 255}, 0.2);
                image[y][x] = c;
            } else if (opaque[y][x] && y > TOP && y < BOTTOM && x > 0 && x < W - 1) {
                bool edge = false;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) edge = edge || big.Get(x + dx, y + dy);
                if (edge || big.Get(x - 1, y - 1)) image[y][x] = {0, 0, 0};
            }
        }

    // A rule between the title and the credits.
    const int ruleY = bigTop + 13;  // two rows under the letters' outline
    for (int x = 8; x < W - 8; x++) {
        double t = std::fabs(x - (W - 1) / 2.0) / (W / 2.0 - 8);
        image[ruleY][x] = Mix({96, 160, 255}, {0, 0, 128}, t);
    }

    // The credits, centred line by line; the last ends two rows above the frame.
    Mask small(W, H);
    const char* lines[] = {"CODE, MUSIC", "AND PICTURES:", "VORPALINE"};
    int y = ruleY + 4;
    static_assert(TOP + 3 + 13 + 4 + 2 * 7 + 5 + 2 == BOTTOM, "the credits end two rows above the frame");
    for (const char* line : lines) {
        DrawText(small, SMALL_FONT, line, 1, (W - TextWidth(SMALL_FONT, line, 1)) / 2, y);
        y += 7;
    }
    for (int yy = 0; yy < H; yy++)
        for (int x = 0; x < W; x++)
            if (small.Get(x, yy)) image[yy][x] = yy >= ruleY + 4 + 14 ? RGB{160, 255, 255} : RGB{208, 208, 208};

    for (int yy = 0; yy < H; yy++)
        for (int x = 0; x < W; x++)
            if (opaque[yy][x]) p.At(x, yy) = Nearest(image[yy][x]);
    return p;
}
