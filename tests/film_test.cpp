// film_test.cpp - FilmEffect: its draws from the shared generator, the roll,
// blanking, the dropouts, the scratch and the timers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "colour/filters.h"
#include "support/compose_palette.h"
#include "console/random.h"
#include "effects/film.h"

class Film : public ComposePaletteTest {
protected:
    Cell Grey[SCREEN_CELLS];  // the picture after GreyFilter

    void SetUp() override {
        ComposePaletteTest::SetUp();
        ResetFilmEffect();
        ResetRand();
        // Cell (x, y) on grey level (x + y) % 16, so a row moved by 1..15 rows never matches.
        for (int y = 0; y < SCREEN_HEIGHT; y++)
            for (int x = 0; x < SCREEN_WIDTH; x++) {
                int n = (x + y) % 16;
                BackBuffer[y * 80 + x] = Cube(n, (n + 3) % 16, n);
            }
        Cell picture[SCREEN_CELLS];
        memcpy(picture, BackBuffer, sizeof picture);
        GreyFilter();
        memcpy(Grey, BackBuffer, sizeof Grey);
        memcpy(BackBuffer, picture, sizeof picture);
    }
    void TearDown() override {
        ResetFilmEffect();
        ComposePaletteTest::TearDown();
    }

    // Advances the generator from its start so that the next draws satisfy
    // `fits` (called on a copy of the sequence from that point).
    void PositionRand(const std::function<bool()>& fits) {
        for (int skip = 0; skip < 100000; skip++) {
            ResetRand();
            for (int k = 0; k < skip; k++) Rand();
            if (fits()) {
                ResetRand();
                for (int k = 0; k < skip; k++) Rand();
                return;
            }
        }
        FAIL() << "no position found";
    }
    // Holds the scratch (hidden) and the roll (at `offset`) for this call.
    void HoldTimers(int offset) {
        FilmScratchColumn = -1;
        FilmScratchTimer = 1000;
        FilmRollOffset = offset;
        FilmRollTimer = 1000;
    }
    static bool NoDropouts() { return Rand() % 512 == 0; }
};

TEST_F(Film, FirstCallDrawsInOrderAndBuildsThePicture) {
    FilmEffect(16);
    int after = Rand();

    // Replay: scratch column, scratch timer, roll offset, roll timer, then
    // bound, index, bound, index, ..., final bound.
    ResetRand();
    int column = Rand() % 80;
    int scratchTimer = Rand() % 512;
    int offset = 5 - Rand() % 10;
    int rollTimer = Rand() % 128 + (offset == 0 ? 1500 : 0);
    EXPECT_EQ(FilmScratchColumn, column);
    EXPECT_EQ(FilmScratchTimer, scratchTimer);
    EXPECT_EQ(FilmRollOffset, offset);
    EXPECT_EQ(FilmRollTimer, rollTimer);

    Cell expected[SCREEN_CELLS];
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            int from = y - offset;
            if (from >= 0 && from < SCREEN_HEIGHT)
                expected[y * 80 + x] = Grey[from * 80 + x];
            else {
                expected[y * 80 + x] = Grey[y * 80 + x];
                expected[y * 80 + x].Attributes = 0;
            }
        }
    int dropouts = 0;
    while (dropouts < Rand() % 512) {
        expected[Rand() % 4000].Attributes = 0;
        dropouts++;
    }
    for (int y = 0; y < SCREEN_HEIGHT; y++) expected[y * 80 + column].Attributes = 0;
    int next = Rand();

    for (int i = 0; i < SCREEN_CELLS; i++)
        ASSERT_TRUE(SameCell(BackBuffer[i], expected[i])) << "cell " << i << ", offset " << offset << ", " << dropouts << " dropouts";
    EXPECT_EQ(after, next) << "no draws beyond the final bound";
}

TEST_F(Film, RollMovesThePictureAndBlanksTheUncoveredRows) {
    for (int offset : {5, 1, -1, -4}) {
        SetUp();
        HoldTimers(offset);
        PositionRand(NoDropouts);
        FilmEffect(16);
        for (int y = 0; y < SCREEN_HEIGHT; y++)
            for (int x = 0; x < SCREEN_WIDTH; x++) {
                const Cell& c = BackBuffer[y * 80 + x];
                int from = y - offset;
                if (from >= 0 && from < SCREEN_HEIGHT) {
                    ASSERT_TRUE(SameCell(c, Grey[from * 80 + x])) << "offset " << offset << " at " << x << "," << y;
                } else {
                    // Uncovered: its own grey glyph, black on black.
                    ASSERT_EQ(c.Attributes, 0) << "offset " << offset << " at " << x << "," << y;
                    ASSERT_EQ(c.Char.UnicodeChar, Grey[y * 80 + x].Char.UnicodeChar);
                }
            }
    }
}

TEST_F(Film, OffsetZeroLeavesTheGreyPicture) {
    HoldTimers(0);
    PositionRand(NoDropouts);
    FilmEffect(16);
    EXPECT_TRUE(CellsEqual(BackBuffer, Grey));
    EXPECT_EQ(FilmRollTimer, 1000 - 16);
    EXPECT_EQ(FilmScratchTimer, 1000 - 16);
}

TEST_F(Film, ScratchIsBlankedAfterTheRollAndKeepsGlyphs) {
    HoldTimers(3);
    FilmScratchColumn = 17;
    PositionRand(NoDropouts);
    FilmEffect(0);
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            const Cell& c = BackBuffer[y * 80 + x];
            const Cell& source = y >= 3 ? Grey[(y - 3) * 80 + x] : Grey[y * 80 + x];
            ASSERT_EQ(c.Char.UnicodeChar, source.Char.UnicodeChar) << x << "," << y;
            if (x == 17 || y < 3)
                ASSERT_EQ(c.Attributes, 0) << x << "," << y;
            else
                ASSERT_EQ(c.Attributes, source.Attributes) << x << "," << y;
        }
}

TEST_F(Film, DropoutsBlankTheDrawnCellsOnly) {
    HoldTimers(0);
    // A run of at least three dropouts.
    PositionRand([] {
        for (int n = 0; n < 3; n++) {
            if (n >= Rand() % 512) return false;
            Rand();
        }
        return true;
    });
    Cell before[SCREEN_CELLS];
    memcpy(before, Grey, sizeof before);
    FilmEffect(0);
    int blanked = 0;
    for (int i = 0; i < SCREEN_CELLS; i++) {
        ASSERT_EQ(BackBuffer[i].Char.UnicodeChar, before[i].Char.UnicodeChar);
        if (BackBuffer[i].Attributes != before[i].Attributes) {
            ASSERT_EQ(BackBuffer[i].Attributes, 0);
            blanked++;
        }
    }
    EXPECT_GE(blanked, 1);
}

TEST_F(Film, TimersAreTestedBeforeTheyAreCountedDown) {
    // A running roll timer overshoots below zero: no draw on this call...
    HoldTimers(3);
    FilmRollTimer = 10;
    FilmScratchTimer = 10;
    FilmScratchColumn = 40;
    PositionRand(NoDropouts);
    FilmEffect(25);
    EXPECT_EQ(FilmRollTimer, -15);
    EXPECT_EQ(FilmRollOffset, 3);
    EXPECT_EQ(FilmScratchTimer, -15);
    EXPECT_EQ(FilmScratchColumn, 40);

    // ...the next call, even with elapsed 0, fires both: scratch first
    // (a shown scratch is hidden: one draw, the timer), then offset, then timer.
    int scratchTimer = 0, offset = 0, rollTimer = 0;
    PositionRand([&] {
        scratchTimer = Rand() % 512;
        offset = 5 - Rand() % 10;
        rollTimer = Rand() % 128;
        return offset == 0;
    });
    FilmEffect(0);
    EXPECT_EQ(FilmScratchColumn, -1);
    EXPECT_EQ(FilmScratchTimer, scratchTimer);
    EXPECT_EQ(FilmRollOffset, 0);
    EXPECT_EQ(FilmRollTimer, rollTimer + 1500);
}

TEST_F(Film, StateOverManyFrames) {
    // Offsets stay in -4..5, scratch columns in -1..79, and an offset of 0
    // holds for at least 1500 ms of elapsed time.
    int zeroSince = -1, time = 0, zeroRuns = 0;
    for (int frame = 0; frame < 5000; frame++) {
        FilmEffect(7);
        ASSERT_GE(FilmRollOffset, -4);
        ASSERT_LE(FilmRollOffset, 5);
        ASSERT_GE(FilmScratchColumn, -1);
        ASSERT_LE(FilmScratchColumn, 79);
        if (FilmRollOffset == 0 && zeroSince < 0) zeroSince = time;
        if (FilmRollOffset != 0 && zeroSince >= 0) {
            ASSERT_GE(time - zeroSince, 1500) << "frame " << frame;
            zeroSince = -1;
            zeroRuns++;
        }
        time += 7;
    }
    EXPECT_GT(zeroRuns, 0);
}
