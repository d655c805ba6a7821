// Tunnel: the set-up tables at the points where truncation and clamping show,
// the window and offsets of a frame, and the rejection of unusable textures.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/tunnel.h"
#include "support/effect_files.h"

using namespace effects_test;

namespace {

// Row-major lookup that takes the column first, in the order the cases below list it; nothing here
// checks the bounds.
int At(const int32_t* table, int column, int row) { return table[row * TUNNEL_SIZE + column]; }

// A 64 x 64 texture whose cells vary along both axes.
std::vector<int16_t> BrickCells(int count) {
    std::vector<int16_t> cells(BRICK_CELLS);
    // The modulo keeps each cell in 0..count-1, so no cell is transparent or past the palette
    // while count is PaletteCount; count must not be 0. Row 1, column 2 gives 7 + 26 + 2 = 35
    // before the modulo.
    for (int r = 0; r < BRICK_SIZE; r++)
        for (int c = 0; c < BRICK_SIZE; c++) cells[r * BRICK_SIZE + c] = (int16_t)((r * 7 + c * 13 + r * c) % count);
    return cells;
}

// The tables, texture, clock and offsets are globals, so each test starts from a reset state and
// gives everything back.
class Tunnel : public ::testing::Test {
protected:
    void SetUp() override {
        // The palette comes first: BrickCells needs PaletteCount. A failure here skips the test
        // body, but TearDown still runs.
        ASSERT_TRUE(LoadCubePalette());
        ResetTunnel();
    }
    void TearDown() override {
        ReleaseTunnel();
        ReleasePalette();
    }
    void SetupWithBricks() { ASSERT_TRUE(SetupTunnelFrom(WriteSpriteFile(64, 64, BrickCells(PaletteCount)).c_str())); }
};

TEST_F(Tunnel, TablesAtTheNamedPoints) {
    SetupWithBricks();
    struct Case {
        int column, row, angle, distance, shade;
    };
    // Angles run clockwise from straight up with 16384 to the turn: right is 4096, below 8192,
    // left 12288. Distance falls from 64096 beside the centre to about 4300 at the top and bottom
    // edges; the centre itself holds 0. For y = 711 the quarter is 177.75, cut to 177.
    const Case cases[] = {
        {80, 80, 4096, 0, 255},       // centre
        {81, 80, 4096, 64096, 255},   // right of it
        {79, 80, 12288, 64096, 255},  // left of it
        {80, 81, 8192, 64096, 255},   // below it
        {80, 79, 0, 64096, 144},      // above it: bright side, not clamped
        {80, 0, 0, 4308, 0},          // top middle
        {0, 0, 14490, 3617, 0},       // top-left corner
        {80, 1, 0, 4351, 0},          // y = 711 uses the truncated quarter 177
        {80, 159, 8192, 4351, 0},     // bottom middle: atan of -0 plus a half turn
        // the two cosine and distance terms truncated on their own before the sum
        {70, 75, 13625, 14873, 45},
        {96, 74, 3054, 11600, 6},
        {81, 72, 288, 17087, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " row " << c.row);
        EXPECT_EQ(At(TunnelAngle, c.column, c.row), c.angle);
        EXPECT_EQ(At(TunnelDistance, c.column, c.row), c.distance);
        EXPECT_EQ(At(TunnelShade, c.column, c.row), c.shade);
    }
    // These ranges keep the lookups in ExpectedFrame valid: a negative sum would make its % 64
    // negative, and the shade is a column of ShadeTable.
    for (int k = 0; k < TUNNEL_SIZE * TUNNEL_SIZE; k++) {
        ASSERT_GE(TunnelAngle[k], 0);
        ASSERT_LE(TunnelAngle[k], 16383);
        ASSERT_GE(TunnelShade[k], 0);
        ASSERT_LE(TunnelShade[k], 255);
        ASSERT_GE(TunnelDistance[k], 0);
    }
}

TEST_F(Tunnel, WindowStaysInsideTheTables) {
    int cx, cy;
    // At clock 0 the sine is 0 and the cosine 1, which gives 40 and 55 + 39 = 94.
    TunnelWindow(0, cx, cy);
    EXPECT_EQ(cx, 40);
    EXPECT_EQ(cy, 94);
    // The sine repeats after about 7540 and the cosine after about 12566, so this range covers
    // many full swings of both. The lower bounds are 40 - 39 and 55 - 39.
    for (int32_t t = 0; t < 200000; t += 7) {
        TunnelWindow(t, cx, cy);
        ASSERT_GE(cx, 1);
        ASSERT_LE(cx + SCREEN_WIDTH, TUNNEL_SIZE);
        ASSERT_GE(cy, 16);
        ASSERT_LE(cy + SCREEN_HEIGHT, TUNNEL_SIZE);
    }
}

// The picture the tables give for a window clock and the two offsets.
std::vector<Cell> ExpectedFrame(int32_t clock, int32_t depth, int32_t turn) {
    // The cast drops the fraction toward zero before the sum. Clock 700 gives 39 * 0.5508 = 21.48,
    // so cx is 61, and 39 * 0.9394 = 36.64, so cy is 91.
    int cx = 40 + (int)(39 * sin(clock / 1200.0));
    int cy = 55 + (int)(39 * cos(clock / 2000.0));
    std::vector<Cell> frame(SCREEN_CELLS);
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            int k = (cy + y) * TUNNEL_SIZE + cx + x;
            // One texture row spans 128 distance units. Distance 4308 with depth 5600 is 9908, >>
            // 7 is 77, and % 64 wraps it to row 13.
            int r = ((TunnelDistance[k] + depth) >> 7) % 64;
            // One texture column spans 64 angle units, so a full turn of 16384 shows the texture
            // four times and joins without a seam.
            int c = ((TunnelAngle[k] + turn) >> 6) % 64;
            int t = BrickTexture.cells[r * 64 + c];
            frame[y * SCREEN_WIDTH + x] = PaletteCells[ShadeTable[t][TunnelShade[k]]];
        }
    return frame;
}

TEST_F(Tunnel, FirstCallMovesTheWindowButNotTheTexture) {
    SetupWithBricks();
    TunnelEffect(700);
    // The clock advances before drawing, the offsets after it: this picture uses clock 700 with
    // offsets 0, and the 5600 (8 * 700) and 700 checked below first show in the next call.
    EXPECT_TRUE(SameFrame(CopyBackBuffer(), ExpectedFrame(700, 0, 0)));
    EXPECT_EQ(TunnelClock, 700);
    EXPECT_EQ(TunnelDepthOffset, 5600);
    EXPECT_EQ(TunnelTurnOffset, 700);

    // elapsed 0 keeps window and offsets: the same picture every time.
    TunnelEffect(0);
    std::vector<Cell> still = CopyBackBuffer();
    EXPECT_TRUE(SameFrame(still, ExpectedFrame(700, 5600, 700)));
    // With the frame cleared, cells left over from the previous call cannot pass for drawn ones.
    ClearFrame();
    TunnelEffect(0);
    EXPECT_TRUE(SameFrame(CopyBackBuffer(), still));

    // The clock becomes 700 + 4321 = 5021, while the picture still uses the offsets stored before
    // this call.
    TunnelEffect(4321);
    EXPECT_TRUE(SameFrame(CopyBackBuffer(), ExpectedFrame(5021, 5600, 700)));
}

TEST_F(Tunnel, UnusableTexturesAreRejected) {
    const int n = PaletteCount;
    std::vector<int16_t> transparent = BrickCells(n);
    // The last cell read, so a check that stops early would miss it.
    transparent[4095] = TRANSPARENT_INDEX;
    std::vector<int16_t> outOfRange = BrickCells(n);
    // Valid indices end at n - 1, which makes n the first one past the palette.
    outOfRange[0] = (int16_t)n;
    std::vector<int16_t> tooFew = BrickCells(n);
    // 63 * 64 = 4032 cells serve both the 63 x 64 and the 64 x 63 case.
    tooFew.resize(63 * 64);
    struct Case {
        const char* what;
        int width, height;
        std::vector<int16_t> cells;
        bool accepted;
    };
    std::vector<int16_t> padded = BrickCells(n);
    padded.resize(64 * 65, TRANSPARENT_INDEX);  // a transparent row after the 4096 cells read
    const Case cases[] = {
        {"64 x 64", 64, 64, BrickCells(n), true},
        {"4096 x 1 (read with rows of 64)", 4096, 1, BrickCells(n), true},
        {"transparent cell after the first 4096", 64, 65, padded, true},
        {"63 x 64", 63, 64, tooFew, false},
        {"64 x 63", 64, 63, tooFew, false},
        {"empty", 0, 0, {}, false},
        {"transparent cell", 64, 64, transparent, false},
        {"cell past the palette", 64, 64, outOfRange, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = WriteSpriteFile(c.width, c.height, c.cells);
        // GoogleTest allows one stderr capture at a time, so each one is collected before the next
        // case starts.
        testing::internal::CaptureStderr();
        bool ok = SetupTunnelFrom(path.c_str());
        std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.accepted);
        if (c.accepted) {
            EXPECT_NE(BrickTexture.cells, nullptr);
            EXPECT_EQ(messages, "");
        } else {
            EXPECT_EQ(BrickTexture.cells, nullptr);  // the rejected texture is released
            EXPECT_NE(messages.find(path), std::string::npos) << messages;
        }
        // Runs after rejected textures too, and leaves the next case without a texture from this
        // one.
        ReleaseTunnel();
        EXPECT_EQ(BrickTexture.cells, nullptr);
    }
}

TEST_F(Tunnel, ReleaseIsSafeWithoutSetupAfterFailureAndTwice) {
    ReleaseTunnel();
    // Keeps the expected complaint about the missing file out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SetupTunnelFrom((support::ProcessTempDir() / "missing.spr").c_str()));
    testing::internal::GetCapturedStderr();
    EXPECT_NE(TunnelAngle, nullptr);  // the tables come before the file
    ReleaseTunnel();
    EXPECT_EQ(TunnelAngle, nullptr);
    EXPECT_EQ(TunnelDistance, nullptr);
    EXPECT_EQ(TunnelShade, nullptr);
    ReleaseTunnel();
    EXPECT_EQ(TunnelAngle, nullptr);
}

}  // namespace

// Runs without the fixture, so it loads and releases the palette itself.
TEST(TunnelShipped, ShippedTextureIsAccepted) {
    ASSERT_TRUE(LoadPalette());
    EXPECT_TRUE(SetupTunnel());
    ResetTunnel();
    TunnelEffect(16);
    ReleaseTunnel();
    EXPECT_EQ(TunnelAngle, nullptr);
    EXPECT_EQ(BrickTexture.cells, nullptr);
    // Sets the clock and offsets back, since they outlive the test as globals.
    ResetTunnel();
    ReleasePalette();
}
