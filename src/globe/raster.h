// raster.h - textured, shaded, depth-tested triangles into the back buffer.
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
