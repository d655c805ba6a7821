// transition_test.cpp - Transition's four modes, alpha clamping, the dissolve's
// draws, and that it changes nothing but the output buffer and the screen.
#include <gtest/gtest.h>

#include <cstring>

#include "compose/transition.h"
#include "support/compose_palette.h"
#include "console/random.h"
#include "platform/console.h"

// Checks Transition against results worked out cell by cell. The fixture fills the back buffer and
// the other buffer with known cells, a test calls Transition with a mode and an alpha, and
// FromBack and FromOther tell which buffer an output cell came from. Dissolve tests replay the
// random generator, crossfade tests compare against hand-computed levels, and wipe tests look for
// the exact boundary. The last test checks that the inputs stay untouched and that the console
// shows the output.
class Transitions : public ComposePaletteTest {
protected:
    // Position-coded pictures: 'B' cells in the back buffer, 'O' cells in the other.
    void FillPictures() {
        for (int i = 0; i < SCREEN_CELLS; i++) {
            // The letter tells the buffers apart and the attribute tells neighbouring cells apart,
            // so a cell copied from the wrong column shows up. Attributes repeat after 256 cells.
            BackBuffer[i] = MakeCell('B', i & 0xFF);
            OtherBuffer()[i] = MakeCell('O', (i * 7) & 0xFF);
        }
    }
    bool FromBack(int i) { return SameCell(OutputBuffer[i], BackBuffer[i]); }
    bool FromOther(int i) { return SameCell(OutputBuffer[i], OtherBuffer()[i]); }
    void FillBoth(Cell back, Cell other) {
        for (int i = 0; i < SCREEN_CELLS; i++) {
            BackBuffer[i] = back;
            OtherBuffer()[i] = other;
        }
    }
};

TEST_F(Transitions, AlphaIsClampedInEveryMode) {
    FillPictures();
    FillBoth(Named(RED), Named(MIXED));
    // Every third cell differs, so the back picture is not one flat colour.
    for (int i = 0; i < SCREEN_CELLS; i += 3) BackBuffer[i] = Named(ODD);
    for (int mode = 0; mode < 4; mode++)
        for (auto [outside, inside] : {std::pair{-10, 0}, std::pair{-100000, 0}, std::pair{300, 255}, std::pair{1 << 20, 255}}) {
            // Both calls must start from the same random state, or the dissolve would choose
            // different cells for reasons unrelated to alpha.
            ResetRand();
            Transition(mode, inside);
            Cell expected[SCREEN_CELLS];
            memcpy(expected, OutputBuffer, sizeof expected);
            // Wipes out the first result, so that a second call that drew nothing could not pass
            // on what was left.
            memset(OutputBuffer, 0, sizeof OutputBuffer);
            ResetRand();
            Transition(mode, outside);
            EXPECT_TRUE(CellsEqual(OutputBuffer, expected)) << "mode " << mode << " alpha " << outside;
        }
}

TEST_F(Transitions, DissolveEnds) {
    FillPictures();
    // A draw r is 0 to 253 and a cell turns to the back buffer when r + alpha > 254. Alpha 1
    // reaches 254 at most, so it still shows none of the back buffer, just as 0 does; 255 shows
    // all of it.
    for (int alpha : {0, 1, 255}) {
        Transition(Dissolve, alpha);
        for (int i = 0; i < SCREEN_CELLS; i++)
            ASSERT_TRUE(alpha == 255 ? FromBack(i) : FromOther(i)) << "alpha " << alpha << " cell " << i;
    }
}

TEST_F(Transitions, DissolveDrawsOncePerCellInRowOrder) {
    FillPictures();
    for (int alpha : {2, 128, 254}) {
        ResetRand();
        // Starting partway through the sequence shows that the dissolve carries on from the
        // current state and does not reseed.
        for (int k = 0; k < 17; k++) Rand();  // whatever was drawn before
        Transition(Dissolve, alpha);
        // Taken right after the dissolve, this draw reveals how many the dissolve used; the replay
        // below must arrive at the same value.
        int next = Rand();

        ResetRand();
        for (int k = 0; k < 17; k++) Rand();
        int backCells = 0;
        for (int i = 0; i < SCREEN_CELLS; i++) {
            int r = Rand() % 254;
            // With alpha 2 only r = 253 picks the back buffer; with 128 it is r from 127 up, half
            // of the values; with 254 only r = 0 keeps the other.
            bool back = r + alpha > 254;
            backCells += back;
            ASSERT_TRUE(back ? FromBack(i) : FromOther(i)) << "alpha " << alpha << " cell " << i;
        }
        EXPECT_EQ(next, Rand()) << "4000 draws, no more";
        EXPECT_GT(backCells, 0);
        EXPECT_LT(backCells, SCREEN_CELLS);
    }
}

// Each channel is (back * alpha + other * (255 - alpha)) >> 12. For red over MIXED at alpha 100,
// the red channel is 255 * 100 + 16 * 155 = 27980, level 6. The largest sum, 255 * 255 = 65025,
// gives 15, so levels stay within four bits.
TEST_F(Transitions, CrossfadeBlendsPaletteColoursToFourBitLevels) {
    struct {
        Cell back, other;
        int alpha;
        int level[3];
    } cases[] = {
        // alpha 0 is not a copy of the other buffer: (Oc * 255) >> 12.
        {Named(WHITE), Named(MIXED), 0, {0, 7, 15}},   // 16, 128, 255
        {Named(MIXED), Named(WHITE), 255, {0, 7, 15}},
        {Named(WHITE), Named(BLACK), 128, {7, 7, 7}},  // 32640 >> 12
        {Named(RED), Named(MIXED), 100, {6, 4, 9}},    // 27980, 19840, 39525 >> 12
        {Named(ODD), Named(ODD), 77, {1, 7, 14}},      // the same colour still loses its low bits
        // Cells outside the palette blend entry 0 (240, 240, 240) with itself.
        {MakeCell(32, 0), MakeCell('x', 0x99), 128, {14, 14, 14}},
    };
    for (auto& c : cases) {
        FillBoth(c.back, c.other);
        Transition(Crossfade, c.alpha);
        Cell expected = Cube(c.level[0], c.level[1], c.level[2]);
        for (int i = 0; i < SCREEN_CELLS; i++)
            ASSERT_TRUE(SameCell(OutputBuffer[i], expected))
                << "alpha " << c.alpha << " levels " << c.level[0] << "," << c.level[1] << "," << c.level[2];
    }
}

// The boundary column itself belongs to the back buffer, so alpha 0 already shows one column of
// it. Alpha 3 gives 240 / 256 = 0 and 4 gives 320 / 256 = 1; at 254 the boundary is column 79 and
// the wipe is complete.
TEST_F(Transitions, HorizontalWipeBoundary) {
    FillPictures();
    // T = alpha * 80 / 256: columns 0..T from the back buffer.
    for (auto [alpha, lastBackColumn] : {std::pair{0, 0}, {3, 0}, {4, 1}, {128, 40}, {254, 79}, {255, 79}}) {
        Transition(HorizontalWipe, alpha);
        for (int y = 0; y < SCREEN_HEIGHT; y++)
            for (int x = 0; x < SCREEN_WIDTH; x++) {
                int i = y * 80 + x;
                ASSERT_TRUE(x <= lastBackColumn ? FromBack(i) : FromOther(i)) << "alpha " << alpha << " at " << x << "," << y;
            }
    }
}

// This wipe runs the opposite way: alpha 0 shows the back buffer alone, and growing alpha brings
// in the other from the top. At 255 the boundary is 12750 / 256 = 49, so the bottom row still
// comes from the back buffer.
TEST_F(Transitions, VerticalWipeBoundary) {
    FillPictures();
    // T = alpha * 50 / 256: rows above T from the other buffer.
    for (auto [alpha, otherRows] : {std::pair{0, 0}, {5, 0}, {6, 1}, {128, 25}, {255, 49}}) {
        Transition(VerticalWipe, alpha);
        for (int y = 0; y < SCREEN_HEIGHT; y++)
            for (int x = 0; x < SCREEN_WIDTH; x++) {
                int i = y * 80 + x;
                ASSERT_TRUE(y < otherRows ? FromOther(i) : FromBack(i)) << "alpha " << alpha << " at " << x << "," << y;
            }
    }
}

TEST_F(Transitions, ChangesOnlyTheOutputAndPresentsIt) {
    // Two rounds, with SwapFrames at the end of each, let both frame buffers take a turn as the
    // back buffer.
    for (int swaps = 0; swaps < 2; swaps++) {
        FillPictures();
        for (int i = 0; i < SCREEN_CELLS; i += 5) BackBuffer[i] = Named(RED);
        // Copies taken before the calls; comparing the live buffers with each other would not show
        // a change to either.
        Cell back[SCREEN_CELLS], other[SCREEN_CELLS];
        memcpy(back, BackBuffer, sizeof back);
        memcpy(other, OtherBuffer(), sizeof other);
        uint8_t index = CurrentBufferIndex;
        for (int mode = 0; mode < 4; mode++) {
            Transition(mode, 100);
            ASSERT_EQ(CurrentBufferIndex, index);
            ASSERT_EQ(BackBuffer, FrameBuffers[index]);
            ASSERT_TRUE(CellsEqual(BackBuffer, back)) << "mode " << mode;
            ASSERT_TRUE(CellsEqual(OtherBuffer(), other)) << "mode " << mode;
            Cell screen[SCREEN_CELLS] = {};
            // ReadConsoleOutputA writes the rectangle it actually read into its last argument, so
            // it gets a copy and ScreenRegion stays as it was.
            SMALL_RECT region = ScreenRegion;
            ReadConsoleOutputA(ConsoleOutput, screen, TRANSFER_SIZE, TRANSFER_ORIGIN, &region);
            ASSERT_TRUE(CellsEqual(screen, OutputBuffer)) << "mode " << mode;
        }
        // Whichever buffer is the back buffer, the wipe takes its columns from it.
        Transition(HorizontalWipe, 0);
        // At alpha 0 the boundary is column 0, so cell 0 comes from the back buffer and cell 1
        // from the other.
        EXPECT_TRUE(SameCell(OutputBuffer[0], back[0]));
        EXPECT_TRUE(SameCell(OutputBuffer[1], other[1]));
        SwapFrames();
    }
}
