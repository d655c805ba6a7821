// Sprite files and the sprite blitter: decoding, refusals, clipping, transparency.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/sprite.h"
#include "colour/palette.h"
#include "console/frame.h"
#include "support/data_files.h"
#include "support/files.h"

namespace {

// The helpers return the path, so they check with EXPECT; ASSERT would need a void function.
// WriteBytes gives exact control of malformed files, while WriteWords suits well-formed ones.
struct SpriteFile : ::testing::Test {
    support::TempDir dir;

    std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = dir / name;
        EXPECT_TRUE(support::WriteFile(path, bytes));
        return path;
    }
    // A file of little-endian 16-bit words: width, height, then the stream.
    std::string WriteWords(const std::string& name, const std::vector<int>& words) {
        std::string path = dir / name;
        // The first two words are read unconditionally, so each list needs at least a width and a
        // height.
        EXPECT_TRUE(support::WriteFile(
            path, support::SpriteFileBytes(words[0], words[1], std::vector<int>(words.begin() + 2, words.end()))));
        return path;
    }
};

// Reads width * height cells row by row, so it must be called before ReleaseSprite.
std::vector<int> Cells(const Sprite& s) { return std::vector<int>(s.cells, s.cells + s.width * s.height); }

// A run is three words: -1, the value, then the count. In the first case, 5 is a literal, -1 7 4
// writes four sevens across both rows of three, and 9 fills the last cell. Decoding stops at width
// * height cells, so a count of 1000 fills just the two cells there are.
TEST_F(SpriteFile, DecodesLiteralsAndRuns) {
    struct Case {
        const char* what;
        std::vector<int> words;
        std::vector<int> cells;
    } cases[] = {
        {"a run of four crosses the row end", {3, 2, 5, -1, 7, 4, 9}, {5, 7, 7, 7, 7, 9}},
        {"runs of count 0 and below write nothing", {3, 1, -1, 4, 0, 1, -1, 6, -5, 2, 3}, {1, 2, 3}},
        {"-2 is a literal; -1 only through a run", {2, 2, -2, -1, -1, 2, 0}, {-2, -1, -1, 0}},
        {"a run longer than the sprite is cut", {2, 1, -1, 8, 1000}, {8, 8}},
        {"words after the last cell are ignored", {1, 1, 42, 99, 100}, {42}},
        {"a run that fills exactly", {4, 1, -1, 3, 4}, {3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        Sprite s{};
        ASSERT_TRUE(LoadSprite(WriteWords("s.spr", c.words).c_str(), s)) << c.what;
        EXPECT_EQ(Cells(s), c.cells) << c.what;
        ReleaseSprite(s);
    }
}

TEST_F(SpriteFile, EmptySpriteReadsNothingAfterTheHeader) {
    // A zero in either dimension leaves no cells to decode, but the other dimension is still kept:
    // {7, 0} loads as width 7. The last list carries extra words, which must not count as an
    // error.
    for (std::vector<int> words : {std::vector<int>{0, 5}, {7, 0}, {0, 0, 1, 2, 3}}) {
        Sprite s{};
        ASSERT_TRUE(LoadSprite(WriteWords("e.spr", words).c_str(), s));
        EXPECT_EQ(s.width, words[0]);
        EXPECT_EQ(s.height, words[1]);
        EXPECT_EQ(s.cells, nullptr);
        ReleaseSprite(s);
    }
}

// The bytes are little-endian words: 0xFE 0xFF is -2 and 0x00 0x80 is -32768. The absurd size is
// 32767 x 32767, over a billion cells, followed by a single run. The early end supplies three of
// four cells, and the broken run has its value 5 but no count.
TEST_F(SpriteFile, RefusesBrokenFilesAndLeavesTheSpriteUntouched) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty file", {}},
        {"half a header", {4, 0, 4}},
        {"negative width", {0xFE, 0xFF, 2, 0, 1, 0, 1, 0}},
        {"negative height", {2, 0, 0x00, 0x80, 1, 0}},
        {"absurd size", {0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0xFF, 1, 0, 0xFF, 0x7F}},
        {"stream ends early", {2, 0, 2, 0, 1, 0, 2, 0, 3, 0}},
        {"stream ends inside a run", {2, 0, 1, 0, 0xFF, 0xFF, 5, 0}},
        {"odd trailing byte instead of the last cell", {2, 0, 1, 0, 1, 0, 2}},
    };
    // A marker the sprite points to beforehand, so any write by a failed load shows. It is a local
    // array, so these sprites must not go to ReleaseSprite.
    PaletteIndex keep[1] = {11};
    for (const Case& c : cases) {
        Sprite s{3, 4, keep};
        EXPECT_FALSE(LoadSprite(WriteBytes("bad.spr", c.bytes).c_str(), s)) << c.what;
        EXPECT_EQ(s.width, 3) << c.what;
        EXPECT_EQ(s.height, 4) << c.what;
        EXPECT_EQ(s.cells, keep) << c.what;
    }
    Sprite s{3, 4, keep};
    EXPECT_FALSE(LoadSprite((dir / "missing.spr").c_str(), s));
    EXPECT_EQ(s.cells, keep);
}

// A palette of four entries: glyphs 'a'..'d', attributes 0x10..0x13.
struct SpriteDraw : SpriteFile {
    void SetUp() override {
        std::vector<support::PaletteEntry> entries;
        // Glyph and attribute both follow the index, so entry 2 is 'c' on 0x12 and a drawn cell
        // tells which entry it came from.
        for (int i = 0; i < 4; i++) entries.push_back({(uint8_t)('a' + i), (uint8_t)(0x10 + i), 0, 0, (uint8_t)(i * 60)});
        const std::string path = dir / "p.pal";
        ASSERT_TRUE(support::WriteFile(path, support::PaletteFileBytes(entries)));
        ASSERT_TRUE(LoadPaletteFile(path.c_str()));
        Fill();
    }
    // Every cell of the back buffer 'z' on attribute 0x77.
    static void Fill() {
        // The index and the pointer are set together so that they agree on buffer 0, whatever an
        // earlier test left in these globals.
        CurrentBufferIndex = 0;
        BackBuffer = FrameBuffers[0];
        for (int i = 0; i < SCREEN_CELLS; i++) {
            BackBuffer[i].Char.UnicodeChar = 'z';
            BackBuffer[i].Attributes = 0x77;
        }
    }
    void TearDown() override { ReleasePalette(); }
    // Cells not written keep 'z'; written ones give their palette index.
    static int At(int x, int y) {
        // Entry 2 is drawn as 'c' and comes back as 2. The -9 for an untouched cell differs from
        // each index the test palette can give.
        const Cell& c = BackBuffer[y * SCREEN_WIDTH + x];
        return c.Char.AsciiChar == 'z' ? -9 : c.Char.AsciiChar - 'a';
    }
    // No palette glyph is 'z', so a drawn cell counts even when it shows entry 0. Comparing this
    // total catches stray writes that looking at single cells would miss.
    static int Written() {
        int n = 0;
        for (int i = 0; i < SCREEN_CELLS; i++) n += BackBuffer[i].Char.AsciiChar != 'z';
        return n;
    }
};

TEST_F(SpriteDraw, CopiesGlyphAndAttributeAndSkipsTransparentCells) {
    // The -2 lands at (11, 20), where both the glyph and the attribute of the background must
    // survive.
    std::vector<PaletteIndex> cells = {1, -2, 3, 2};
    DrawSprite(Sprite{2, 2, cells.data()}, 10, 20);
    EXPECT_EQ(At(10, 20), 1);
    EXPECT_EQ(BackBuffer[20 * 80 + 10].Attributes, 0x11);
    EXPECT_EQ(At(11, 20), -9);
    EXPECT_EQ(BackBuffer[20 * 80 + 11].Attributes, 0x77);
    EXPECT_EQ(At(10, 21), 3);
    EXPECT_EQ(At(11, 21), 2);
    EXPECT_EQ(Written(), 3);
}

TEST_F(SpriteDraw, InvalidCellsDrawAsEntryZero) {
    // Valid indices are 0 to 3, so 4 is the first one past the end. Unlike -2, a stored -1 is not
    // transparent: it draws 'a' like the other invalid values.
    std::vector<PaletteIndex> cells = {4, -1, 32767, -32768};
    DrawSprite(Sprite{4, 1, cells.data()}, 0, 0);
    for (int x = 0; x < 4; x++) EXPECT_EQ(At(x, 0), 0) << x;
}

TEST_F(SpriteDraw, ClipsAtEveryEdge) {
    // 5 x 4 sprite, cell (sx, sy) holds (sx + sy) % 4.
    std::vector<PaletteIndex> cells(20);
    for (int sy = 0; sy < 4; sy++)
        for (int sx = 0; sx < 5; sx++) cells[sy * 5 + sx] = (PaletteIndex)((sx + sy) % 4);
    Sprite s{5, 4, cells.data()};

    // Source columns 3 and 4 and rows 2 and 3 land on screen columns and rows 0 and 1, which makes
    // four cells.
    DrawSprite(s, -3, -2);  // shows columns 3.. and rows 2.. at the corner
    EXPECT_EQ(Written(), 4);
    EXPECT_EQ(At(0, 0), (3 + 2) % 4);
    EXPECT_EQ(At(1, 1), (4 + 3) % 4);

    Fill();
    // Here the sprite's own top left corner stays visible, so screen cell (79, 49) shows source
    // cell (1, 1), which holds 2.
    DrawSprite(s, 78, 48);  // only a 2 x 2 corner fits
    EXPECT_EQ(Written(), 4);
    EXPECT_EQ(At(79, 49), 2);

    // The first four positions are the nearest that miss the screen entirely: at x = -5 the last
    // of five columns falls on -1. The remaining two try clipping with far larger offsets.
    for (auto [x, y] : {std::pair{80, 0}, {0, 50}, {-5, 0}, {0, -4}, {500, -500}, {-32768, 32767}}) {
        Fill();
        DrawSprite(s, x, y);
        EXPECT_EQ(Written(), 0) << x << "," << y;
    }
}

TEST_F(SpriteDraw, CutsWideAndTallSprites) {
    // The screen is 80 x 50, so 20 columns of the wide sprite and 10 rows of the tall one must be
    // dropped.
    std::vector<PaletteIndex> wide(100, 1), tall(60, 2);
    DrawSprite(Sprite{100, 1, wide.data()}, 0, 3);
    EXPECT_EQ(Written(), 80);
    EXPECT_EQ(At(79, 3), 1);
    EXPECT_EQ(At(0, 4), -9);  // nothing wraps into the next row
    Fill();
    DrawSprite(Sprite{1, 60, tall.data()}, 7, 0);
    EXPECT_EQ(Written(), 50);
    EXPECT_EQ(At(7, 49), 2);
}

// The loaded sprite has height 3 but null cells, so drawing must not read through the pointer.
TEST_F(SpriteDraw, LoadedEmptySpriteDrawsNothing) {
    Sprite s{};
    ASSERT_TRUE(LoadSprite(WriteWords("e.spr", {0, 3}).c_str(), s));
    DrawSprite(s, 0, 0);
    EXPECT_EQ(Written(), 0);
}

}  // namespace
