// Blobs: the first frame (all three points in the top-left cell), movement,
// and the bounces with their draws from the shared generator.
#include <gtest/gtest.h>

#include "console/random.h"
#include "effects/blobs.h"
#include "support/effect_files.h"

using namespace effects_test;

namespace {

// A palette that gives every green/blue cube cell of red level 0 its own entry.
bool LoadGreenBluePalette() {
    std::vector<uint32_t> colours;
    for (int g = 0; g < 16; g++)
        for (int b = 0; b < 16; b++) colours.push_back((uint32_t)(16 * g + 8) << 8 | (16 * b + 8));
    return LoadTestPalette(colours);
}

class Blobs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadGreenBluePalette());
        SetupBlobs();
        ResetBlobs();
        ResetRand();
    }
    void TearDown() override {
        ReleaseBlobs();
        ReleasePalette();
        ResetRand();
    }
};

// The field when all three points lie in cell (0, 0): d = x^2 + y^2 for each.
std::vector<Cell> CornerFrame() {
    std::vector<Cell> frame(SCREEN_CELLS);
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            int64_t d = x * x + y * y;
            int v = (int)((d * d * d) >> 20);
            int h = 255 - v + x;
            frame[y * SCREEN_WIDTH + x] = PaletteCells[CubeColour(0, h, (h + y) / 2)];
        }
    return frame;
}

TEST_F(Blobs, FirstFrameGlowsFromTheTopLeftCell) {
    BlobEffect(0);
    EXPECT_TRUE(SameCellAs(BackBuffer[0], CubeColour(0, 255, 127)));
    EXPECT_TRUE(SameCellAs(BackBuffer[10], CubeColour(0, 255, 132)));  // h = 265, green clamped
    EXPECT_TRUE(SameCellAs(BackBuffer[20], CubeColour(0, 214, 107)));  // v = 61
    EXPECT_TRUE(SameCellAs(BackBuffer[25], CubeColour(0, 48, 24)));    // v = 232
    for (int x = 26; x < SCREEN_WIDTH; x++) EXPECT_TRUE(SameCellAs(BackBuffer[x], CubeColour(0, 0, 0))) << x;
    // Far cells have products beyond 32 bits; they must stay dark.
    EXPECT_TRUE(SameFrame(CopyBackBuffer(), CornerFrame()));
}

TEST_F(Blobs, PointsMoveFourUnitsPerVelocityAndMillisecond) {
    const int first = Rand(), second = Rand();
    ResetRand();
    BlobEffect(10);
    // Point 0 stays inside; point 1 leaves the top (y = 49 - 240), point 2 the left (x = 80 - 320).
    const BlobPoint expected[3] = {
        {320, 200, 8, 5},
        {160, -191, 3, first % 10 + 2},
        {-240, 120, second % 10 + 2, 3},
    };
    for (int p = 0; p < 3; p++) {
        SCOPED_TRACE(p);
        EXPECT_EQ(BlobPoints[p].x, expected[p].x);
        EXPECT_EQ(BlobPoints[p].y, expected[p].y);
        EXPECT_EQ(BlobPoints[p].vx, expected[p].vx);
        EXPECT_EQ(BlobPoints[p].vy, expected[p].vy);
    }
}

TEST_F(Blobs, BouncesDrawOnlyWhenTheyFire) {
    struct Case {
        const char* what;
        BlobPoint start;
        int elapsed;
        int draws;              // 0: velocity unchanged
        bool xAxis, intoScreenPositive;
    };
    const Case cases[] = {
        {"x reaches the right bound exactly", {40928, 1000, 8, 0}, 1, 0, true, false},
        {"x one past the right bound", {40929, 1000, 8, 0}, 1, 1, true, false},
        {"x negative", {100, 1000, -100, 0}, 1, 1, true, true},
        {"x exactly 0", {32, 1000, -8, 0}, 1, 0, true, true},
        {"y one past the bottom bound", {1000, 25581, 0, 5}, 1, 1, false, false},
        {"y exactly the bottom bound", {1000, 25580, 0, 5}, 1, 0, false, false},
        {"y negative", {1000, 10, 0, -3}, 1, 1, false, true},
        {"still outside with elapsed 0", {-5, 1000, 4, 0}, 0, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRand();
        const int draw = Rand(), next = Rand();
        ResetRand();
        BlobPoints[0] = c.start;
        BlobPoints[1] = BlobPoints[2] = BlobPoint{20000, 12000, 0, 0};
        BlobEffect(c.elapsed);
        const BlobPoint& b = BlobPoints[0];
        EXPECT_EQ(b.x, c.start.x + c.start.vx * c.elapsed * 4);  // positions are never clamped
        EXPECT_EQ(b.y, c.start.y + c.start.vy * c.elapsed * 4);
        int expectedSpeed = c.draws == 0 ? (c.xAxis ? c.start.vx : c.start.vy)
                                         : (c.intoScreenPositive ? draw % 10 + 2 : -2 - draw % 10);
        EXPECT_EQ(c.xAxis ? b.vx : b.vy, expectedSpeed);
        EXPECT_EQ(c.xAxis ? b.vy : b.vx, c.xAxis ? c.start.vy : c.start.vx);
        EXPECT_EQ(Rand(), c.draws == 0 ? draw : next);  // no draw unless a bounce fired
    }
}

TEST_F(Blobs, BouncesDrawInPointThenTestOrder) {
    BlobPoints[0] = BlobPoint{10, 25590, -10, 10};  // leaves left and bottom
    BlobPoints[1] = BlobPoint{20000, 12000, 0, 0};  // stays
    BlobPoints[2] = BlobPoint{40950, 30, 10, -1};   // leaves right, y stays at 26
    const int r1 = Rand(), r2 = Rand(), r3 = Rand(), r4 = Rand();
    ASSERT_NE(r1 % 10, r2 % 10);
    ASSERT_NE(r2 % 10, r3 % 10);
    ResetRand();
    BlobEffect(1);
    EXPECT_EQ(BlobPoints[0].vx, r1 % 10 + 2);
    EXPECT_EQ(BlobPoints[0].vy, -2 - r2 % 10);
    EXPECT_EQ(BlobPoints[2].vx, -2 - r3 % 10);
    EXPECT_EQ(BlobPoints[2].vy, -1);
    EXPECT_EQ(Rand(), r4);
}

TEST_F(Blobs, NegativePositionRoundsTowardZeroIntoTheFirstCell) {
    for (BlobPoint& b : BlobPoints) b = BlobPoint{-300, -300, 0, 0};
    BlobEffect(0);
    EXPECT_TRUE(SameFrame(CopyBackBuffer(), CornerFrame()));  // as if all were in cell (0, 0)
}

TEST_F(Blobs, PointsFarOffScreenAfterALongFrameTurnBack) {
    // A 2-minute frame carries the points thousands of cells away: the
    // squared distances and the 64-bit product then wrap around (the
    // sanitizer build checks that this is never undefined), and the bounce
    // turns each point back towards the screen.
    for (BlobPoint& b : BlobPoints) b = BlobPoint{0, 0, 11, 11};
    BlobEffect(120000);
    BlobEffect(0);
    for (const BlobPoint& b : BlobPoints) {
        EXPECT_EQ(b.x, 5280000);
        EXPECT_LT(b.vx, 0);
        EXPECT_LT(b.vy, 0);
    }
}

}  // namespace
