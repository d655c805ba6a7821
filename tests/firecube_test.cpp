// Fire cube: step timing, the first step's lines and heat value, the
// propagation's random draws against a replay, the line rasteriser, the
// projection, the ceiling, the painting and the rejection of unusable ramps.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "console/random.h"
#include "effects/firecube.h"
#include "support/effect_files.h"

using namespace effects_test;

namespace {

// Ramp cell i is palette index i + 10: every heat value has its own Cell.
std::string WriteRamp(int width, int height = 1) {
    std::vector<int16_t> cells(width * height);
    // The modulo makes every row of a taller ramp repeat the first. With width 100 the cells run
    // from 10 to 109, so a painted palette index minus 10 gives the heat value back.
    for (int i = 0; i < width * height; i++) cells[i] = (int16_t)(i % width + 10);
    return WriteSpriteFile(width, height, cells);
}

// The palette is loaded before the ramp because setup rejects ramp cells that lie past the
// palette. Field, angles, timing and generator are globals, so both ends of a test reset them;
// replays in the tests count on the generator standing at its start.
class FireCube : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadCubePalette());
        ASSERT_TRUE(SetupFireCubeFrom(WriteRamp(100).c_str()));
        ResetFireCube();
        ResetRand();
    }
    void TearDown() override {
        ReleaseFireCube();
        ReleasePalette();
        ResetFireCube();
        ResetRand();
    }
};

// Collects every non-zero field cell in screen coordinates. It scans the border too, so a stray
// write there appears as column -1, column 80 or row 50 and breaks a comparison with an expected
// set.
std::set<std::pair<int, int>> HotScreenCells() {
    std::set<std::pair<int, int>> hot;
    for (int c = 0; c < HEAT_COLUMNS; c++)
        for (int y = 0; y < HEAT_ROWS; y++)
            if (HeatField[c][y] != 0) hot.insert({c - 1, y});  // screen column
    return hot;
}

// Each step adds 0.04 to the turn angle, so the angle serves as a step counter. For {100, 17} the
// first call makes one step and drops the other 82 ms; the second only brings the accumulator to
// 17, one short of a step.
TEST_F(FireCube, StepsAfterEighteenMillisecondsAndDropsTheRest) {
    struct Case {
        std::vector<int> calls;
        std::vector<int> stepsAfter;  // cumulative steps after each call
        int accumulator;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 0},
        {{9, 9}, {0, 1}, 0},
        {{17}, {0}, 17},
        {{17, 1}, {0, 1}, 0},
        {{100}, {1}, 0},
        {{100, 17}, {1, 1}, 17},  // a carried-over 82 ms would step again
        {{18, 18, 18}, {1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        ResetFireCube();
        for (size_t i = 0; i < c.calls.size(); i++) {
            FireCubeEffect(c.calls[i]);
            EXPECT_NEAR(FireTurnAngle, 0.04 * c.stepsAfter[i], 1e-12) << "call " << i;
        }
        EXPECT_EQ(FireStepAccumulator, c.accumulator);
    }
}

TEST_F(FireCube, FirstFrameShowsRampCellZeroAndElapsedZeroRepaints) {
    FireCubeEffect(0);
    for (int i = 0; i < SCREEN_CELLS; i++) ASSERT_TRUE(SameCellAs(BackBuffer[i], 10)) << i;
    FireCubeEffect(18);
    FireCubeEffect(18);
    FireCubeEffect(0);
    std::vector<Cell> frame = CopyBackBuffer();
    // Wiping the buffer first ensures that the match comes from a repaint and not from the picture
    // left by the call before.
    ClearFrame();
    FireCubeEffect(0);
    EXPECT_TRUE(SameFrame(CopyBackBuffer(), frame));
}

// Heat h is painted as palette index h + 10, so 3 shows as 13 and 5 as 15. Elapsed 0 makes no
// step, which would otherwise spread the planted heat before it is painted.
TEST_F(FireCube, PaintShowsFieldColumnXPlusOneInScreenColumnX) {
    HeatField[0][0] = 7;  // border: never shown
    HeatField[1][0] = 3;
    HeatField[80][49] = 5;
    HeatField[81][49] = 6;  // border
    FireCubeEffect(0);
    EXPECT_TRUE(SameCellAs(BackBuffer[0], 13));
    EXPECT_TRUE(SameCellAs(BackBuffer[1], 10));
    EXPECT_TRUE(SameCellAs(BackBuffer[SCREEN_CELLS - 1], 15));
    EXPECT_TRUE(SameCellAs(BackBuffer[SCREEN_CELLS - 2], 10));
}

// The propagation written with a second buffer: every cell from the values of
// the step before, draws in row-major order, only for a non-zero mean.
void ReferencePropagate(const int32_t (&before)[HEAT_COLUMNS][HEAT_ROWS], int32_t (&after)[HEAT_COLUMNS][HEAT_ROWS],
                        int width) {
    // The loops write only columns 1 to 80 and rows 0 to 49. Copying everything first carries the
    // border over, so the whole arrays can be compared afterwards.
    std::copy(&before[0][0], &before[0][0] + HEAT_COLUMNS * HEAT_ROWS, &after[0][0]);
    for (int y = 0; y < 50; y++)
        for (int c = 1; c <= 80; c++) {
            // The mean takes the three cells below and the cell itself, which is why heat climbs.
            // A lone 4 below gives 4 / 4 = 1; the draw turns that into -2..5, the cooling by 1
            // into -3..4, and the clamp into 0..4.
            int n = (before[c - 1][y + 1] + before[c][y + 1] + before[c + 1][y + 1] + before[c][y]) / 4;
            if (n != 0) n = n + 4 - Rand() % 8;
            n = std::clamp(n - 1, 0, width - 1);
            after[c][y] = n;
        }
}

TEST_F(FireCube, PropagationDrawsOncePerNonZeroMeanInRowOrder) {
    // Scattered heat, including the corners next to the zero border and a
    // cell whose mean is 1.
    const int hot[][3] = {{1, 0, 90}, {80, 49, 60}, {40, 20, 63}, {41, 21, 30}, {10, 45, 99}, {70, 5, 2}, {79, 30, 50}};
    // Each entry is field column, row and heat; the columns already include the border offset.
    for (const auto& h : hot) HeatField[h[0]][h[1]] = h[2];
    HeatField[20][11] = 4;  // cell (20, 10) has mean 1
    static int32_t before[HEAT_COLUMNS][HEAT_ROWS], expected[HEAT_COLUMNS][HEAT_ROWS];
    std::copy(&HeatField[0][0], &HeatField[0][0] + HEAT_COLUMNS * HEAT_ROWS, &before[0][0]);

    // Both versions draw from the one shared generator, so it is rewound between them. The draw
    // taken after the reference run marks where the real propagation must leave the sequence.
    ReferencePropagate(before, expected, 100);
    const int nextDraw = Rand();
    ResetRand();
    PropagateHeat();
    for (int c = 0; c < HEAT_COLUMNS; c++)
        for (int y = 0; y < HEAT_ROWS; y++) ASSERT_EQ(HeatField[c][y], expected[c][y]) << c << "," << y;
    EXPECT_EQ(Rand(), nextDraw);  // as many draws as the reference
    EXPECT_GE(HeatField[20][10], 0);
    EXPECT_LE(HeatField[20][10], 4);

    // An all-zero field stays zero and draws nothing.
    ResetFireCube();
    ResetRand();
    PropagateHeat();
    EXPECT_TRUE(HotScreenCells().empty());
    EXPECT_EQ(Rand(), 41);  // the generator's first result
}

// The cube's edges, as end points in cube space.
const int EDGES[12][6] = {
    {-15, -15, -15, 15, -15, -15}, {15, -15, -15, 15, 15, -15}, {15, 15, -15, -15, 15, -15},
    {-15, 15, -15, -15, -15, -15}, {-15, -15, 15, 15, -15, 15}, {15, -15, 15, 15, 15, 15},
    {15, 15, 15, -15, 15, 15},     {-15, 15, 15, -15, -15, 15}, {-15, -15, 15, -15, -15, -15},
    {15, -15, 15, 15, -15, -15},   {15, 15, 15, 15, 15, -15},   {-15, 15, 15, -15, 15, -15},
};

// Builds the expected first step by hand: twelve edges at angle zero, then one reference
// propagation. A match shows that the step draws with the starting angles and heat 63, and that
// the new angles and the heat of 47 only count from the next step.
TEST_F(FireCube, FirstStepDrawsTheCubeAt63ThenPropagates) {
    for (const auto& e : EDGES) DrawCubeEdge(e[0], e[1], e[2], e[3], e[4], e[5]);
    static int32_t lines[HEAT_COLUMNS][HEAT_ROWS], expected[HEAT_COLUMNS][HEAT_ROWS];
    std::copy(&HeatField[0][0], &HeatField[0][0] + HEAT_COLUMNS * HEAT_ROWS, &lines[0][0]);
    EXPECT_EQ(*std::max_element(&lines[0][0], &lines[0][0] + HEAT_COLUMNS * HEAT_ROWS), 63);
    ReferencePropagate(lines, expected, 100);
    const int nextDraw = Rand();

    // Clears the hand-drawn lines, so that the effect has to draw its own.
    ResetFireCube();
    ResetRand();
    FireCubeEffect(18);
    for (int c = 0; c < HEAT_COLUMNS; c++)
        for (int y = 0; y < HEAT_ROWS; y++) ASSERT_EQ(HeatField[c][y], expected[c][y]) << c << "," << y;
    EXPECT_EQ(Rand(), nextDraw);
    EXPECT_EQ(HeatLineValue, 47);  // 47 + trunc(16 sin(0.04 cos(0.02) / 8))
    EXPECT_DOUBLE_EQ(FireTurnAngle, 0.04);
    EXPECT_DOUBLE_EQ(FireTiltAngle, 0.02);
    EXPECT_EQ(FireStepAccumulator, 0);
}

TEST_F(FireCube, EdgesProjectWithBothAnglesZero) {
    // Near face (X = +15, 241 from the eye) spans columns 24..55, rows 9..40;
    // the far face (X = -15, 271 away) columns 25..54, rows 10..39.
    HeatLineValue = 50;
    // This edge has constant Z = -15 and runs along Y, so it becomes a horizontal line: Y maps to
    // screen columns, and negative Z lies towards the bottom.
    DrawCubeEdge(15, -15, -15, 15, 15, -15);
    std::set<std::pair<int, int>> row40;
    for (int x = 24; x <= 55; x++) row40.insert({x, 40});
    EXPECT_EQ(HotScreenCells(), row40);
    // Field column 25 is screen column 24, the left end of the line.
    EXPECT_EQ(HeatField[25][40], 50);

    ResetFireCube();
    // Here only Z changes, which gives a vertical line on the far face.
    DrawCubeEdge(-15, -15, 15, -15, -15, -15);
    std::set<std::pair<int, int>> column25;
    for (int y = 10; y <= 39; y++) column25.insert({25, y});
    EXPECT_EQ(HotScreenCells(), column25);
}

// Expected cells follow the rounded ideal line. For "steep", x = 2y/7 is 0.57 at y = 2 and 1.71 at
// y = 6, so x moves on at those rows. In the corner case, column 79 falls exactly on 49.5 and goes
// to row 50, off the screen.
TEST_F(FireCube, HeatLinePlotsBothEndsAndSkipsOffScreenPoints) {
    struct Case {
        const char* what;
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> cells;
    };
    const Case cases[] = {
        {"one point", 5, 5, 5, 5, {{5, 5}}},
        {"right to left", 9, 3, 6, 3, {{6, 3}, {7, 3}, {8, 3}, {9, 3}}},
        {"diagonal tie goes x-major", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"steep", 0, 0, 2, 7, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 6}, {2, 7}}},
        {"shallow upwards", 0, 2, 6, 0, {{0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 1}, {5, 0}, {6, 0}}},
        {"starts left of the screen", -3, 10, 2, 10, {{0, 10}, {1, 10}, {2, 10}}},
        {"leaves the bottom right corner", 78, 49, 82, 51, {{78, 49}}},
        {"entirely above the screen", 10, -5, 20, -1, {}},
        {"down the last column", 79, 47, 79, 52, {{79, 47}, {79, 48}, {79, 49}}},
    };
    HeatLineValue = 42;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFireCube();
        // Set after the reset, so the heat check does not depend on the value a reset leaves.
        HeatLineValue = 42;
        DrawHeatLine(c.x0, c.y0, c.x1, c.y1);
        std::set<std::pair<int, int>> expected(c.cells.begin(), c.cells.end());
        EXPECT_EQ(HotScreenCells(), expected);
        for (const auto& p : c.cells) EXPECT_EQ(HeatField[p.first + 1][p.second], 42);
    }
}

// The cube's lines start at heat 63, well above the last cell of a 40-wide ramp, so the clamp in
// the propagation has to bring them down before painting. Reaching exactly 39 shows that the limit
// is really met.
TEST_F(FireCube, HeatNeverReachesTheRampWidth) {
    ASSERT_TRUE(SetupFireCubeFrom(WriteRamp(40).c_str()));
    int hottest = 0;
    for (int step = 0; step < 80; step++) {
        FireCubeEffect(18);
        for (int c = 0; c < HEAT_COLUMNS; c++)
            for (int y = 0; y < HEAT_ROWS; y++) {
                ASSERT_GE(HeatField[c][y], 0);
                ASSERT_LE(HeatField[c][y], 39);
                hottest = std::max(hottest, HeatField[c][y]);
            }
        // The border feeds the means of the outermost cells, so it must stay zero; the OR is zero
        // only if both columns are.
        for (int y = 0; y < HEAT_ROWS; y++) ASSERT_EQ(HeatField[0][y] | HeatField[81][y], 0);
        for (int c = 0; c < HEAT_COLUMNS; c++) ASSERT_EQ(HeatField[c][50], 0);
    }
    EXPECT_EQ(hottest, 39);
}

// Only the first row serves as the ramp, so a transparent cell below it does no harm. Valid
// indices end at PaletteCount - 1, which makes n the smallest index past the palette.
TEST_F(FireCube, UnusableRampsAreRejected) {
    const int n = PaletteCount;
    struct Case {
        const char* what;
        int width, height;
        std::vector<int16_t> cells;
        bool accepted;
    };
    const Case cases[] = {
        {"1 x 1", 1, 1, {5}, true},
        {"transparent cell in the second row", 2, 2, {5, 6, TRANSPARENT_INDEX, 7}, true},
        {"width 0", 0, 5, {}, false},
        {"height 0", 5, 0, {}, false},
        {"negative width", -4, 1, {1, 2, 3, 4}, false},
        {"transparent cell in the first row", 3, 1, {5, TRANSPARENT_INDEX, 7}, false},
        {"cell past the palette", 3, 1, {5, 6, (int16_t)n}, false},
        {"negative cell", 3, 1, {-7, 6, 7}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = WriteSpriteFile(c.width, c.height, c.cells);
        testing::internal::CaptureStderr();
        bool ok = SetupFireCubeFrom(path.c_str());
        std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.accepted);
        if (c.accepted) {
            EXPECT_NE(FireRamp.cells, nullptr);
        } else {
            // A rejected ramp must leave a null pointer, since that is how the effect call below
            // knows there is nothing to paint from.
            EXPECT_EQ(FireRamp.cells, nullptr);
            EXPECT_NE(messages.find(path), std::string::npos) << messages;
            FireCubeEffect(18);  // no ramp: nothing is read
        }
        // Release frees the ramp, and a second release finds nothing to free.
        ReleaseFireCube();
        EXPECT_EQ(FireRamp.cells, nullptr);
        EXPECT_EQ(FireRamp.width, 0);
        ReleaseFireCube();
        EXPECT_EQ(FireRamp.cells, nullptr);
    }
}

}  // namespace

// Runs on the shipped palette and ramp instead of the fixture's generated ones, so it does its own
// cleanup of the shared state. The separate suite name is needed because GoogleTest does not allow
// TEST and TEST_F in one suite.
TEST(FireCubeShipped, ShippedRampIsAccepted) {
    ASSERT_TRUE(LoadPalette());
    EXPECT_TRUE(SetupFireCube());
    for (int i = 0; i < 100; i++) FireCubeEffect(18);
    ReleaseFireCube();
    EXPECT_EQ(FireRamp.cells, nullptr);
    ResetFireCube();
    ResetRand();
    ReleasePalette();
}
