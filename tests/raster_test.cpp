// raster_test.cpp - the triangle rasterizer: row ranges, spans, clipping,
// texture wrapping, level clamping, the depth test and wild input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "support/grey_palette.h"

namespace {

ScreenVertex V(int column, int row, double depth = 0, double u = 0, double v = 0, int level = 0) {
    return ScreenVertex{column, row, depth, u, v, level};
}

// A texture whose cell i holds palette index first + i.
struct TestTexture {
    std::vector<PaletteIndex> cells;
    Sprite sprite;
    TestTexture(int width, int height, int first) : cells(width * height) {
        for (size_t i = 0; i < cells.size(); i++) cells[i] = (PaletteIndex)(first + i);
        sprite = Sprite{(int16_t)width, (int16_t)height, cells.data()};
    }
};

// A plain white texture: at level 0 every cell shows index 255.
TestTexture White() {
    TestTexture t(1, 1, 255);
    return t;
}

std::set<int> DrawnRows() {
    std::set<int> rows;
    for (int y = 0; y < 50; y++)
        for (int x = 0; x < 80; x++)
            if (CellDrawn(x, y)) rows.insert(y);
    return rows;
}

std::vector<int> DrawnColumns(int y) {
    std::vector<int> columns;
    for (int x = 0; x < 80; x++)
        if (CellDrawn(x, y)) columns.push_back(x);
    return columns;
}

std::vector<int> Range(int first, int last) {
    std::vector<int> r;
    for (int i = first; i <= last; i++) r.push_back(i);
    return r;
}

class Raster : public GreyPaletteTest {};

TEST_F(Raster, RowRangesOfFlatTopAndFlatBottomTrianglesInEveryVertexOrder) {
    struct Case {
        const char* name;
        std::array<ScreenVertex, 3> vertices;
        int firstRow, lastRow;  // -1: nothing drawn
    };
    const Case cases[] = {
        // The apex row is a zero-width span; the flat bottom row is not drawn.
        {"flat bottom 10,20,20", {V(40, 10), V(0, 20), V(79, 20)}, 11, 19},
        // The flat top row is drawn, and so is the apex row 20 (two cells wide
        // there because of the accumulated fractions).
        {"flat top 10,10,20", {V(0, 10), V(79, 10), V(40, 20)}, 10, 20},
        {"one row 10,10,10", {V(0, 10), V(40, 10), V(79, 10)}, -1, -1},
    };
    for (const Case& c : cases) {
        std::array<int, 3> order = {0, 1, 2};
        std::vector<Cell> firstPicture;
        do {
            ResetRasterFrame();
            TestTexture white = White();
            DrawTriangle(c.vertices[order[0]], c.vertices[order[1]], c.vertices[order[2]], white.sprite);
            std::set<int> rows = DrawnRows();
            if (c.firstRow < 0) {
                EXPECT_TRUE(rows.empty()) << c.name;
            } else {
                ASSERT_FALSE(rows.empty()) << c.name;
                EXPECT_EQ(*rows.begin(), c.firstRow) << c.name;
                EXPECT_EQ(*rows.rbegin(), c.lastRow) << c.name;
                EXPECT_EQ(rows.size(), (size_t)(c.lastRow - c.firstRow + 1)) << c.name;
            }
            std::vector<Cell> picture(BackBuffer, BackBuffer + SCREEN_CELLS);
            if (firstPicture.empty()) firstPicture = picture;
            EXPECT_EQ(0, memcmp(picture.data(), firstPicture.data(), sizeof(Cell) * SCREEN_CELLS))
                << c.name << ": the picture depends on the order of the vertices";
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST_F(Raster, EdgeFractionsAdvanceByRepeatedAddition) {
    // The upper edge runs from column 0 to 10 over rows 0..10 with ds = 0.1.
    // After eight additions s is 0.7999999999999999, so row 8 ends at column
    // 7; computed as 8 * 0.1 it would reach column 8.
    TestTexture white = White();
    DrawTriangle(V(0, 0), V(10, 10), V(0, 20), white.sprite);
    EXPECT_EQ(DrawnColumns(0), std::vector<int>{});  // the apex: a zero-width span
    EXPECT_EQ(DrawnColumns(1), Range(0, 1));
    EXPECT_EQ(DrawnColumns(8), Range(0, 7));
    EXPECT_EQ(DrawnColumns(10), Range(0, 10));
    EXPECT_EQ(DrawnColumns(19), Range(0, 1));
    EXPECT_EQ(DrawnColumns(20), std::vector<int>{});
}

TEST_F(Raster, OneColumnSpansAndTrianglesDrawNothing) {
    TestTexture white = White();
    DrawSpan(5, V(30, 5, 0), V(30, 5, 1), white.sprite);
    DrawTriangle(V(12, 0), V(12, 30), V(12, 49), white.sprite);
    EXPECT_TRUE(DrawnRows().empty());
    for (double d : DepthBuffer) ASSERT_EQ(d, 1e10);
    // Two columns apart draws both ends.
    DrawSpan(5, V(31, 5), V(30, 5), white.sprite);
    EXPECT_EQ(DrawnColumns(5), Range(30, 31));
}

TEST_F(Raster, ClippedSpanKeepsTheFractionOfItsUnclippedEnd) {
    TestTexture texture(8, 1, 100);  // u in [k/8, (k+1)/8) shows index 100 + k
    DrawSpan(7, V(-10, 7, -10, 0.0), V(10, 7, 10, 1.0), texture.sprite);
    EXPECT_EQ(DrawnColumns(7), Range(0, 10));
    // Column 0 is half way: depth 0, u 0.5.
    EXPECT_EQ(DepthBuffer[7 * 80 + 0], 0.0);
    EXPECT_EQ(CellIndex(0, 7), 104);
    // Ten additions of 0.05 take f from 0.5 to 1.0000000000000004: u * 8
    // truncates to 8, which wraps to texel 0.
    EXPECT_EQ(CellIndex(9, 7), 107);
    EXPECT_EQ(CellIndex(10, 7), 100);
}

TEST_F(Raster, SpansWhollyOffScreenDrawNothing) {
    TestTexture white = White();
    DrawSpan(7, V(-10, 7), V(-5, 7), white.sprite);
    DrawSpan(7, V(90, 7), V(85, 7), white.sprite);
    DrawSpan(-1, V(0, -1), V(79, -1), white.sprite);
    DrawSpan(50, V(0, 50), V(79, 50), white.sprite);
    EXPECT_TRUE(DrawnRows().empty());
    for (double d : DepthBuffer) ASSERT_EQ(d, 1e10);
    // A span reaching exactly to the last column draws it.
    DrawSpan(49, V(79, 49), V(200, 49), white.sprite);
    EXPECT_EQ(DrawnColumns(49), std::vector<int>{79});
}

TEST_F(Raster, TextureCoordinatesTruncateTowardZeroThenWrap) {
    struct Case {
        double coordinate;
        int expected;  // texel column (for u) or row (for v), texture 8 x 8
    };
    const Case cases[] = {
        {-0.25, 6},  // -2 wraps to 6
        {-0.05, 0},  // truncate(-0.4) is 0, not -1
        {1.0, 0},    // 8 wraps to 0
        {0.5, 4},
        {-1.0, 0},   // -8 wraps to 0
        {-3.2, 7},   // truncate(-25.6) is -25, wrapped to 7
        {2.9, 7},    // 23.2 -> 23 -> 7
    };
    TestTexture texture(8, 8, 0);  // cell (column c, row r) holds index 8r + c
    for (const Case& c : cases) {
        // Both ends carry the same coordinate, so column 0 samples exactly it.
        ResetRasterFrame();
        DrawSpan(0, V(0, 0, 0, c.coordinate, 0), V(1, 0, 0, c.coordinate, 0), texture.sprite);
        DrawSpan(1, V(0, 1, 0, 0, c.coordinate), V(1, 1, 0, 0, c.coordinate), texture.sprite);
        EXPECT_EQ(CellIndex(0, 0), c.expected) << "u = " << c.coordinate;
        EXPECT_EQ(CellIndex(0, 1), c.expected * 8) << "v = " << c.coordinate;
    }
}

TEST_F(Raster, LevelsAreClampedCellByCell) {
    // Level from -20 at column 0 to 300 at column 10: step 32 per column.
    TestTexture white = White();
    DrawSpan(3, V(0, 3, 0, 0, 0, -20), V(10, 3, 0, 0, 0, 300), white.sprite);
    EXPECT_EQ(CellIndex(0, 3), ShadeTable[255][0]);    // -20 -> 0
    EXPECT_EQ(CellIndex(5, 3), ShadeTable[255][140]);  // f = 0.5: -20 + 160
    EXPECT_EQ(CellIndex(9, 3), ShadeTable[255][255]);  // 268 -> 255
    EXPECT_EQ(CellIndex(10, 3), ShadeTable[255][255]);
    EXPECT_NE(ShadeTable[255][0], ShadeTable[255][140]);
    EXPECT_NE(ShadeTable[255][140], ShadeTable[255][255]);
}

TEST_F(Raster, DepthTestIsStrictAndRejectedCellsChangeNothing) {
    TestTexture white = White();
    DepthBuffer[4 * 80 + 20] = 5.0;
    DepthBuffer[4 * 80 + 21] = 5.0;
    // Constant depth 5: equal, so neither cell of this span is drawn.
    DrawSpan(4, V(20, 4, 5.0), V(21, 4, 5.0), white.sprite);
    EXPECT_FALSE(CellDrawn(20, 4));
    EXPECT_FALSE(CellDrawn(21, 4));
    EXPECT_EQ(DepthBuffer[4 * 80 + 20], 5.0);

    DrawSpan(4, V(20, 4, 4.5), V(21, 4, 4.5), white.sprite);
    EXPECT_TRUE(CellDrawn(20, 4));
    EXPECT_EQ(DepthBuffer[4 * 80 + 20], 4.5);

    // A farther triangle afterwards leaves the nearer cells alone.
    TestTexture dark(1, 1, 7);
    DrawTriangle(V(0, 0, 6.0), V(79, 0, 6.0), V(40, 49, 6.0), dark.sprite);
    EXPECT_EQ(CellIndex(20, 4), 255);
    EXPECT_EQ(DepthBuffer[4 * 80 + 20], 4.5);
    EXPECT_EQ(CellIndex(40, 4), 7);
}

TEST_F(Raster, RowsAboveTheScreenStillAdvanceTheFractions) {
    // The same triangle drawn 30 rows higher shows exactly the lower part of
    // the original picture, moved up: its hidden rows were stepped through.
    TestTexture texture(8, 8, 0);
    const ScreenVertex a = V(3, 5, 1.0, 0.0, 0.0, 0), b = V(75, 20, -2.0, 1.0, 0.25, 90),
                       c = V(30, 48, 3.0, 0.5, 1.0, 200);
    DrawTriangle(a, b, c, texture.sprite);
    std::vector<Cell> cells(BackBuffer, BackBuffer + SCREEN_CELLS);
    std::vector<double> depths(DepthBuffer, DepthBuffer + SCREEN_CELLS);

    ResetRasterFrame();
    auto up = [](ScreenVertex v) { v.row -= 30; return v; };
    DrawTriangle(up(a), up(b), up(c), texture.sprite);
    for (int y = 0; y + 30 < 50; y++) {
        for (int x = 0; x < 80; x++) {
            ASSERT_TRUE(SameCell(BackBuffer[y * 80 + x], cells[(y + 30) * 80 + x])) << x << "," << y;
            ASSERT_EQ(DepthBuffer[y * 80 + x], depths[(y + 30) * 80 + x]) << x << "," << y;
        }
    }
    for (int y = 20; y < 50; y++) EXPECT_TRUE(DrawnColumns(y).empty()) << y;
}

TEST_F(Raster, WildVerticesStayInsideTheBuffersAndFinish) {
    const int lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    TestTexture texture(8, 8, 0);
    DrawTriangle(V(lo, lo, 0, 1e300, -1e300, lo), V(hi, 0, 1, -inf, inf, hi), V(40, hi, 2, nan, nan, 0),
                 texture.sprite);
    DrawTriangle(V(lo, lo), V(hi, hi), V(lo, hi), texture.sprite);
    DrawTriangle(V(0, -2000000000, nan), V(79, 25, nan), V(40, 49, nan), texture.sprite);
    DrawSpan(10, V(lo, 10, 0, nan, nan, lo), V(hi, 10, 1, inf, -inf, hi), texture.sprite);
    // Something was drawn, and every drawn cell shows a texel of the texture.
    EXPECT_FALSE(DrawnRows().empty());
    for (int i = 0; i < SCREEN_CELLS; i++) {
        if (BackBuffer[i].Attributes != 7) continue;
        ASSERT_LT((uint8_t)BackBuffer[i].Char.AsciiChar, 64);
    }
}

TEST_F(Raster, FarAboveTheScreenTheVisibleRowsStillLandInPlace) {
    // An edge from far above: rows 0..49 are still drawn, close to where the
    // straight edge from (0, -1e9) to (79, 49) crosses them.
    TestTexture white = White();
    DrawTriangle(V(0, -1000000000), V(79, 49), V(0, 49), white.sprite);
    for (int y = 0; y < 49; y++) {
        std::vector<int> columns = DrawnColumns(y);
        ASSERT_FALSE(columns.empty()) << y;
        EXPECT_EQ(columns.front(), 0);
        EXPECT_GE(columns.back(), 78) << y;
    }
}

TEST_F(Raster, UnusableTexturesDrawNothingAndForeignTexelsLeaveTheCell) {
    TestTexture white = White();
    Sprite empty = {0, 4, white.cells.data()};
    Sprite missing = {4, 4, nullptr};
    DrawTriangle(V(0, 0), V(79, 0), V(40, 49), empty);
    DrawTriangle(V(0, 0), V(79, 0), V(40, 49), missing);
    EXPECT_TRUE(DrawnRows().empty());

    std::vector<PaletteIndex> cells = {TRANSPARENT_INDEX, 300};
    Sprite foreign = {2, 1, cells.data()};
    DrawSpan(0, V(0, 0, 0, 0.0), V(2, 0, 0, 1.0), foreign);
    EXPECT_FALSE(CellDrawn(0, 0));
    EXPECT_FALSE(CellDrawn(1, 0));
}

}  // namespace
