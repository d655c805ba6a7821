// mosaic_test.cpp - QuadrantShrink: averaging, placement, what it leaves alone.
#include <gtest/gtest.h>

#include <cstring>

#include "compose/mosaic.h"
#include "support/compose_palette.h"

// The tests fill BackBuffer with a picture and OtherBuffer with a marker cell, call
// QuadrantShrink, and then look at OtherBuffer. Each 2 x 2 block of the picture becomes one cell
// of a 40 x 25 quadrant, and a cell outside that quadrant must still be the marker. Rows are 80
// cells apart in both buffers.
class Mosaic : public ComposePaletteTest {
protected:
    Cell Sentinel = MakeCell('s', 0x5A);
    void FillOther() {
        for (int i = 0; i < SCREEN_CELLS; i++) OtherBuffer()[i] = Sentinel;
    }
    // Every 2 x 2 block holds the four given cells (top-left, top-right, bottom-left, bottom-right).
    void FillBlocks(Cell a, Cell b, Cell c, Cell d) {
        for (int y = 0; y < SCREEN_HEIGHT; y += 2)
            for (int x = 0; x < SCREEN_WIDTH; x += 2) {
                BackBuffer[y * 80 + x] = a;
                BackBuffer[y * 80 + x + 1] = b;
                BackBuffer[(y + 1) * 80 + x] = c;
                BackBuffer[(y + 1) * 80 + x + 1] = d;
            }
    }
};

TEST_F(Mosaic, BlocksAverageToTheUpperFourBits) {
    // A level is the sum of a channel over the four cells shifted right by 6, which is the
    // average's upper four bits. Two whites and two blacks give 510 >> 6 = 7, one white gives 255
    // >> 6 = 3, and four times 240 gives 960 >> 6 = 15.
    struct {
        Cell cells[4];
        int level[3];
    } cases[] = {
        {{Named(WHITE), Named(BLACK), Named(BLACK), Named(WHITE)}, {7, 7, 7}},  // 510 per channel
        {{Named(ODD), Named(ODD), Named(ODD), Named(ODD)}, {1, 8, 15}},        // one colour: its own levels
        {{Named(RED), Named(WHITE), Named(BLACK), Named(BLACK)}, {7, 3, 3}},   // 510, 255, 255
        {{MakeCell(32, 0), MakeCell(32, 0), MakeCell(32, 0), MakeCell(32, 0)}, {15, 15, 15}},  // entry 0's 240
        {{Named(DARK_RED), Named(BLACK), Named(DARK_RED), Named(BLACK)}, {1, 0, 0}},          // 94 >> 6
    };
    for (auto& c : cases) {
        FillBlocks(c.cells[0], c.cells[1], c.cells[2], c.cells[3]);
        // Filled anew for each case, so that cells left by the case before cannot pass for a
        // result.
        FillOther();
        QuadrantShrink(0);
        Cell expected = Cube(c.level[0], c.level[1], c.level[2]);
        for (int y = 0; y < 25; y++)
            for (int x = 0; x < 40; x++)
                ASSERT_TRUE(SameCell(OtherBuffer()[y * 80 + x], expected))
                    << "levels " << c.level[0] << "," << c.level[1] << "," << c.level[2] << " at " << x << "," << y;
    }
}

TEST_F(Mosaic, EachQuadrantGetsTheWholePictureAndNothingElseChanges) {
    // Block (bx, by) is one cube colour that names its position.
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++) BackBuffer[y * 80 + x] = Cube((x / 2) % 16, y / 2 % 16, (x / 2) / 16 + 4 * (y / 32));
    // A copy of the source picture, to show after each call that shrinking only reads it.
    Cell back[SCREEN_CELLS];
    memcpy(back, BackBuffer, sizeof back);

    for (int quadrant = 0; quadrant < 4; quadrant++) {
        FillOther();
        QuadrantShrink(quadrant);
        // Bit 0 of the number picks the right half and bit 1 the lower half, so quadrant 2 starts
        // at column 0, row 25.
        int x0 = quadrant & 1 ? 40 : 0, y0 = quadrant & 2 ? 25 : 0;
        for (int y = 0; y < SCREEN_HEIGHT; y++)
            for (int x = 0; x < SCREEN_WIDTH; x++) {
                bool inside = x >= x0 && x < x0 + 40 && y >= y0 && y < y0 + 25;
                int ox = x - x0, oy = y - y0;
                // A cell of the quadrant stands for the block with the same coordinates, so ox and
                // oy take the place of x / 2 and y / 2. Block (37, 20) was drawn from row 40 as
                // Cube(5, 4, 2 + 4 * 1), and 2 * oy / 32 gives that same 1.
                Cell expected = inside ? Cube(ox % 16, oy % 16, ox / 16 + 4 * (2 * oy / 32)) : Sentinel;
                ASSERT_TRUE(SameCell(OtherBuffer()[y * 80 + x], expected))
                    << "quadrant " << quadrant << " at " << x << "," << y;
            }
        ASSERT_TRUE(CellsEqual(BackBuffer, back)) << "quadrant " << quadrant;
    }

    // Quadrants 0 and 3 from one back buffer carry the same picture.
    FillOther();
    // There is no refill between the two calls, so the second must also leave the first one's
    // quadrant alone.
    QuadrantShrink(0);
    QuadrantShrink(3);
    for (int y = 0; y < 25; y++)
        for (int x = 0; x < 40; x++)
            ASSERT_TRUE(SameCell(OtherBuffer()[y * 80 + x], OtherBuffer()[(y + 25) * 80 + x + 40]));
    EXPECT_EQ(CurrentBufferIndex, 0);
}
