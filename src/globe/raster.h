// raster.h - textured, shaded, depth-tested triangles into the back buffer.
//
// DrawTriangle fills a triangle row by row into the back buffer. Each cell
// takes a texel of the texture (u and v in texture widths and heights, wrapped),
// darkened through ShadeTable by the interpolated darkness level (0 = the
// texel itself, clamped to 0..255 cell by cell), and is written only where its
// depth is strictly below the DepthBuffer entry, which it then takes. Depth,
// u, v and level are interpolated linearly in screen space.
//
// Rows: the vertices are sorted by row; a triangle covers rows r0 to r2 when
// r1 < r2, rows r0 to r1 - 1 when r1 == r2 (a flat bottom row is not drawn).
// A span whose ends share a column draws nothing. Everything off the 80 x 50
// screen is clipped; vertices far off screen (even at the int32 limits) cost
// no more than the visible rows and columns.
//
// The texture needs a width and height of at least 1 (otherwise nothing is
// drawn); a texel that is not a palette index leaves its cell unchanged.
// The palette must be loaded.
#pragma once
#include <cstdint>
#include "assets/sprite.h"

struct ScreenVertex {
    int32_t column;
    int32_t row;
    double depth;
    double u;
    double v;
    int32_t level;
};

extern double DepthBuffer[80 * 50];

void DrawTriangle(ScreenVertex a, ScreenVertex b, ScreenVertex c, Sprite texture);
void DrawSpan(int row, ScreenVertex a, ScreenVertex b, Sprite texture);

// Truncates toward zero as a cast does, but saturates values beyond the int32
// range instead of leaving them undefined; NaN becomes INT32_MIN.
inline int32_t TruncateToInt(double x) {
    if (x > -2147483649.0 && x < 2147483648.0) return (int32_t)x;
    return x >= 2147483648.0 ? INT32_MAX : INT32_MIN;
}
