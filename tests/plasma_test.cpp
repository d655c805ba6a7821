// Plasma: the sine and colour tables, the top-left cell, truncation and the
// wrap of negative table indices, and how the phases move.
#include <gtest/gtest.h>

#include "effects/plasma.h"
#include "support/effect_files.h"

using namespace effects_test;

namespace {

class Plasma : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadCubePalette());
        ASSERT_TRUE(SetupPlasma());
        ResetPlasma();
    }
    void TearDown() override {
        ReleasePlasma();
        ReleasePalette();
    }
};

TEST_F(Plasma, SineTableRunsAtOneOverTwoPi) {
    EXPECT_EQ(SineTable[0], 128);
    EXPECT_EQ(SineTable[1], 148);
    EXPECT_EQ(SineTable[10], 254);
    EXPECT_EQ(SineTable[29], 2);
    EXPECT_EQ(SineTable[511], 85);
    int low = 999, high = -999;
    for (int v : SineTable) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_EQ(low, 2);
    EXPECT_EQ(high, 254);
}

TEST_F(Plasma, ColoursTakeRedGreenBlueFromHalfQuarterAndWholeTable) {
    for (int i = 0; i < PLASMA_TABLE_SIZE; i++)
        ASSERT_EQ(PlasmaColours[i], NearestColour(SineTable[i >> 1], SineTable[i >> 2], SineTable[i])) << i;
}

TEST_F(Plasma, WrapTakesTheLowNineBits) {
    EXPECT_EQ(PlasmaWrap(-3), 509);
    EXPECT_EQ(PlasmaWrap(-1), 511);
    EXPECT_EQ(PlasmaWrap(512), 0);
    EXPECT_EQ(PlasmaWrap(1000), 488);
}

TEST_F(Plasma, CellsTruncateTowardZeroBeforeWrapping) {
    PlasmaEffect(0);  // phases 0: z = 0.5
    // (0, 0): a = b = c = SineTable[0] = 128, v = trunc(384 / 6) = 64.
    EXPECT_TRUE(SameCellAs(BackBuffer[0], PlasmaColours[64]));
    // (1, 1): x z - y = -0.5 truncates to 0, so a = 128 and v = 64 again
    // (flooring would take SineTable[511] = 85 and give 56).
    ASSERT_NE(PlasmaColours[64], PlasmaColours[56]);
    EXPECT_TRUE(SameCellAs(BackBuffer[1 * SCREEN_WIDTH + 1], PlasmaColours[64]));
    // (1, 2): -1.5 truncates to -1 and wraps to 511: a = 85, b = SineTable[1] = 148,
    // c = 128, v = trunc(361 / 6) = 60 (flooring: SineTable[510] = 66, v = 57).
    ASSERT_EQ(SineTable[510], 66);
    ASSERT_NE(PlasmaColours[60], PlasmaColours[57]);
    EXPECT_TRUE(SameCellAs(BackBuffer[2 * SCREEN_WIDTH + 1], PlasmaColours[60]));
}

// The plasma written out cell by cell, for phases far from 0 where most
// indices are negative before the wrap.
std::vector<Cell> ExpectedFrame(double p1, double p2, double p3) {
    double z = 1 / (SineTable[(int)(p1 / 64) & 511] / 128.0 + 1);
    std::vector<Cell> frame(SCREEN_CELLS);
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            int a = SineTable[(int)(x * z - y + p3 / 64) & 511];
            int b = SineTable[(int)(y * z + p2 / 64) & 511];
            int c = SineTable[(int)(x * z - p1 / 64) & 511];
            int v = (int)((a + b + c) * 0.16666666666666666 + p1 / 32) & 511;
            frame[y * SCREEN_WIDTH + x] = PaletteCells[PlasmaColours[v]];
        }
    return frame;
}

TEST_F(Plasma, PhasesMoveAfterTheFrame) {
    PlasmaEffect(7001);
    EXPECT_TRUE(SameFrame(CopyBackBuffer(), ExpectedFrame(0, 0, 0)));
    EXPECT_EQ(PlasmaPhase1, 7001);
    EXPECT_EQ(PlasmaPhase2, 14002);
    EXPECT_EQ(PlasmaPhase3, 21003);

    PlasmaEffect(0);
    std::vector<Cell> still = CopyBackBuffer();
    EXPECT_TRUE(SameFrame(still, ExpectedFrame(7001, 14002, 21003)));
    PlasmaEffect(0);
    EXPECT_TRUE(SameFrame(CopyBackBuffer(), still));

    PlasmaEffect(40000);  // phase 1 passes 32768: the colour index wraps as well
    PlasmaEffect(0);
    EXPECT_TRUE(SameFrame(CopyBackBuffer(), ExpectedFrame(47001, 94002, 141003)));
}

TEST(PlasmaSetup, NeedsThePalette) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SetupPlasma());
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    ReleasePlasma();  // after a failed set-up: nothing to free, no crash
}

}  // namespace
