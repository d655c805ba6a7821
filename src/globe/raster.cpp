// raster.cpp - the triangle rasterizer with its depth buffer.
//
// Triangles are split at the middle vertex's row into an upper and a lower
// part; each row gets one span between a point on the short edge and one on
// the long edge. The edge fractions and the span fraction advance by one
// addition per row or cell, also over rows and columns that are clipped away,
// so a clipped triangle draws exactly the cells it would on a larger screen.
#include "globe/raster.h"

#include <algorithm>
#include <array>
#include <utility>

#include "colour/palette.h"
#include "console/frame.h"

double DepthBuffer[SCREEN_CELLS];

// Rows above the screen are stepped through one addition at a time. The
// globe's triangles have at most some 33 000 of them; a triangle that reaches
// farther up comes from broken input and jumps there by one product.
static const int64_t MAX_STEPPED_ROWS = 1 << 20;

// 1 / n for the small whole numbers that span widths and row counts nearly
// always are: the same correctly rounded quotients, without a division each.
static constexpr int RECIPROCALS = 1024;
static constexpr std::array<double, RECIPROCALS> RECIPROCAL_TABLE = [] {
    std::array<double, RECIPROCALS> table{};
    for (int n = 1; n < RECIPROCALS; n++) table[n] = 1 / (double)n;
    return table;
}();

// 1 / n for a whole number n >= 1.
static inline double Reciprocal(int64_t n) { return n < RECIPROCALS ? RECIPROCAL_TABLE[n] : 1 / (double)n; }

// n brought into 0..size-1 as adding size while negative, then taking the
// remainder, would; without a loop that could run two billion times.
static inline int WrapInto(int n, int size) {
    if ((unsigned)n < (unsigned)size) return n;
    n %= size;
    return n < 0 ? n + size : n;
}

// Fills row y from end l to end r (l.column < r.column, some column on
// screen) with a usable texture.
static inline void FillSpan(int y, const ScreenVertex& l, const ScreenVertex& r, const Sprite& texture) {
    const int w = texture.width, h = texture.height;
    const double step = Reciprocal((int64_t)r.column - l.column);
    const int first = std::max(l.column, 0);
    const int last = std::min(r.column, SCREEN_WIDTH - 1);

    // Measured from the unclipped left end, so clipping does not move the texture.
    double f = ((double)first - l.column) * step;
    double* depthRow = DepthBuffer + y * SCREEN_WIDTH;
    Cell* cellRow = BackBuffer + y * SCREEN_WIDTH;
    for (int x = first; x <= last; x++) {
        double depth = l.depth + f * (r.depth - l.depth);
        if (depth < depthRow[x]) {
            depthRow[x] = depth;
            // Truncation toward zero, then wrapping into 0..w-1 and 0..h-1.
            int tu = WrapInto(TruncateToInt((l.u + f * (r.u - l.u)) * w), w);
            int tv = WrapInto(TruncateToInt((l.v + f * (r.v - l.v)) * h), h);
            int level = TruncateToInt(l.level + f * ((double)r.level - l.level));
            if (level < 0) level = 0;
            if (level > 255) level = 255;
            PaletteIndex texel = texture.cells[tv * w + tu];
            if (IsPaletteIndex(texel)) {
                const Cell& shaded = PaletteCells[ShadeTable[texel][level]];
                Cell& cell = cellRow[x];
                cell.Char.UnicodeChar = (WCHAR)((cell.Char.UnicodeChar & 0xFF00) | (uint8_t)shaded.Char.AsciiChar);
                cell.Attributes = shaded.Attributes;
            }
        }
        f += step;
    }
}

static inline bool UsableTexture(const Sprite& texture) {
    return texture.width >= 1 && texture.height >= 1 && texture.cells != nullptr;
}

// The column a fraction f of the way from p to q. Differences of the integer
// fields are taken in double, so vertices at the int32 limits cannot overflow.
static inline int32_t ColumnBetween(const ScreenVertex& p, const ScreenVertex& q, double f) {
    return TruncateToInt(p.column + f * ((double)q.column - p.column));
}

// The point a fraction f of the way from p to q, whose column is known.
static inline ScreenVertex PointBetween(const ScreenVertex& p, const ScreenVertex& q, double f, int32_t column, int row) {
    ScreenVertex e;
    e.column = column;
    e.row = row;
    e.depth = p.depth + f * (q.depth - p.depth);
    e.u = p.u + f * (q.u - p.u);
    e.v = p.v + f * (q.v - p.v);
    e.level = TruncateToInt(p.level + f * ((double)q.level - p.level));
    return e;
}

// The span of row y (on screen) from the point s along p..q to the point t
// along pt..r, as DrawSpan draws it. Most spans of a small triangle are empty
// (its apex rows) or off screen; those are settled from the two columns alone.
static inline void SpanBetween(int y, const ScreenVertex& p, const ScreenVertex& q, double s, const ScreenVertex& pt,
                               const ScreenVertex& r, double t, const Sprite& texture) {
    int32_t a = ColumnBetween(p, q, s), b = ColumnBetween(pt, r, t);
    if (a == b || std::max(a, b) < 0 || std::min(a, b) > SCREEN_WIDTH - 1) return;
    if (a < b)
        FillSpan(y, PointBetween(p, q, s, a, y), PointBetween(pt, r, t, b, y), texture);
    else
        FillSpan(y, PointBetween(pt, r, t, b, y), PointBetween(p, q, s, a, y), texture);
}

// Skips the rows y.. above the screen that belong to a part ending at row
// last, if there are too many to step through; returns the row to go on from.
static int64_t SkipFarRows(int64_t y, int64_t last, double ds, double dt, double& s, double& t) {
    int64_t hidden = std::min<int64_t>(last + 1, 0) - y;
    if (hidden <= MAX_STEPPED_ROWS) return y;
    s += hidden * ds;
    t += hidden * dt;
    return y + hidden;
}

void DrawTriangle(ScreenVertex a, ScreenVertex b, ScreenVertex c, Sprite texture) {
    if (!UsableTexture(texture)) return;
    if (a.row > b.row) std::swap(a, b);
    if (a.row > c.row) std::swap(a, c);
    if (b.row > c.row) std::swap(b, c);
    const ScreenVertex& p0 = a;
    const ScreenVertex& p1 = b;
    const ScreenVertex& p2 = c;
    const int64_t r0 = p0.row, r1 = p1.row, r2 = p2.row;

    if (r0 < r1) {
        double s = 0, t = 0;
        double ds = Reciprocal(r1 - r0), dt = Reciprocal(r2 - r0);
        int64_t y = SkipFarRows(r0, r1 - 1, ds, dt, s, t);
        for (; y <= r1 - 1 && y < SCREEN_HEIGHT; y++) {
            if (y >= 0) SpanBetween((int)y, p0, p1, s, p0, p2, t, texture);
            s += ds;
            t += dt;
        }
    }
    if (r1 < r2) {
        double s = 0;
        double ds = Reciprocal(r2 - r1), dt = Reciprocal(r2 - r0);
        double t = (double)(r1 - r0) * dt;
        int64_t y = SkipFarRows(r1, r2, ds, dt, s, t);
        for (; y <= r2 && y < SCREEN_HEIGHT; y++) {
            if (y >= 0) SpanBetween((int)y, p1, p2, s, p0, p2, t, texture);
            s += ds;
            t += dt;
        }
    }
}

void DrawSpan(int row, ScreenVertex a, ScreenVertex b, Sprite texture) {
    if (row < 0 || row >= SCREEN_HEIGHT || !UsableTexture(texture)) return;
    if (b.column < a.column) std::swap(a, b);
    if (a.column == b.column) return;
    if (b.column < 0 || a.column > SCREEN_WIDTH - 1) return;  // wholly off screen
    FillSpan(row, a, b, texture);
}
