// Palette loading and the colour tables, checked against the plain algorithms
// they must reproduce exactly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "support/data_files.h"
#include "support/files.h"

namespace {

using Entry = support::PaletteEntry;

// A palette file of these entries; `count` overrides the count field and
// `extraBytes` bytes of 0xAB follow the entries.
std::string WritePalette(const std::vector<Entry>& entries, int count = -1, size_t extraBytes = 0) {
    return support::WriteTempFile("p.pal", support::PaletteFileBytes(entries, count) + std::string(extraBytes, '\xAB'));
}

// The literal linear search the tables are defined by.
int ReferenceNearest(int r, int g, int b) {
    // Larger than any possible distance (3 * 255 = 765), so the first entry is always taken and -1
    // comes back only for an empty palette.
    int best = 99999999, result = -1;
    for (int i = 0; i < PaletteCount; i++) {
        int R = (PaletteRGB[i] >> 16) & 0xFF, G = (PaletteRGB[i] >> 8) & 0xFF, B = PaletteRGB[i] & 0xFF;
        int d = abs(R - r) + abs(G - g) + abs(B - b);
        // Strictly less, so the lowest index wins a tie. The fast searches have to match this as
        // well.
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

// Recomputes both tables the slow way and compares every cell. An ASSERT that fails here leaves
// only this helper; the calling test runs on.
void ExpectTablesMatchReference() {
    for (int i = 0; i < PaletteCount; i++) {
        int R = (PaletteRGB[i] >> 16) & 0xFF, G = (PaletteRGB[i] >> 8) & 0xFF, B = PaletteRGB[i] & 0xFF;
        // Level 0 is the entry itself and not the result of a search. When two entries share a
        // colour, a search would give the lower index for both.
        ASSERT_EQ(ShadeTable[i][0], i);
        for (int k = 1; k < 256; k++)
            ASSERT_EQ(ShadeTable[i][k], ReferenceNearest(R * (255 - k) / 256, G * (255 - k) / 256, B * (255 - k) / 256))
                << "entry " << i << " level " << k;
    }
    // The cube is built in two passes whose order matters. First each cell gets the entry nearest
    // to its centre, 8 + 16 * level in each channel.
    std::vector<int> cube(4096);
    for (int r = 0; r < 16; r++)
        for (int g = 0; g < 16; g++)
            for (int b = 0; b < 16; b++) cube[r * 256 + g * 16 + b] = ReferenceNearest(8 + 16 * r, 8 + 16 * g, 8 + 16 * b);
    // Then each entry claims the cell its own colour falls in, found from the upper four bits of
    // each channel. Going up through the indices lets a later entry replace an earlier one.
    for (int i = 0; i < PaletteCount; i++)
        cube[((PaletteRGB[i] >> 20) & 15) * 256 + ((PaletteRGB[i] >> 12) & 15) * 16 + ((PaletteRGB[i] >> 4) & 15)] = i;
    for (int c = 0; c < 4096; c++) ASSERT_EQ(ColourCube[c >> 8][(c >> 4) & 15][c & 15], cube[c]) << "cube cell " << c;
}

// Each channel is a multiple of channelStep: a step of 85 allows only 0, 85, 170 and 255, a step
// of 1 every byte value. Glyph and attribute are random bytes.
std::vector<Entry> RandomPalette(std::mt19937& rng, int n, int channelStep) {
    std::vector<Entry> entries;
    std::uniform_int_distribution<int> channel(0, 255 / channelStep);
    for (int i = 0; i < n; i++)
        entries.push_back({(uint8_t)(rng() & 0xFF), (uint8_t)(rng() & 0xFF), (uint8_t)(channel(rng) * channelStep),
                           (uint8_t)(channel(rng) * channelStep), (uint8_t)(channel(rng) * channelStep)});
    return entries;
}

class Palette : public ::testing::Test {
protected:
    // Also frees the palette when a failed ASSERT ends a test early. After a test that has
    // released it already, this second release has nothing to free.
    void TearDown() override { ReleasePalette(); }
};

TEST_F(Palette, TablesEqualTheLinearAlgorithmsOnRandomPalettes) {
    std::mt19937 rng(12345);
    // Coarse channel steps make many equal distances, so ties are exercised.
    const int cases[][2] = {{1, 1}, {2, 85}, {7, 51}, {40, 17}, {300, 1}, {370, 5}};
    for (auto [n, step] : cases) {
        SCOPED_TRACE("palette of " + std::to_string(n) + " entries, channel step " + std::to_string(step));
        ASSERT_TRUE(LoadPaletteFile(WritePalette(RandomPalette(rng, n, step)).c_str()));
        ExpectTablesMatchReference();
        for (int q = 0; q < 2000; q++) {
            int r = rng() % 256, g = rng() % 256, b = rng() % 256;
            ASSERT_EQ(NearestColour(r, g, b), ReferenceNearest(r, g, b));
        }
        ReleasePalette();
    }
}

// Shapes that are hard for a fast search: repeated colours, colours packed
// tight, and colours all equally far from black (the darker levels of every
// entry then tie with most of the palette), the lowest index last.
TEST_F(Palette, TablesEqualTheLinearAlgorithmsOnHardPalettes) {
    std::vector<Entry> repeated, packed, equidistant;
    // Only six different colours among 200 entries, repeating every six: entry 6 has the colour of
    // entry 0.
    for (int i = 0; i < 200; i++) repeated.push_back({176, 7, (uint8_t)(i % 3 * 100), 50, (uint8_t)(i % 2 * 200)});
    // All 7 * 7 * 7 colours with channels from 0 to 6. They all fall in cube cell 0,0,0, which
    // must end up with the last entry, 342.
    for (int i = 0; i < 343; i++) packed.push_back({177, 8, (uint8_t)(i / 49), (uint8_t)(i / 7 % 7), (uint8_t)(i % 7)});
    for (int k = 299; k >= 0; k--) {
        const int r = 64 + k / 20, g = 65 + k % 20;
        // Blue makes the channels add up to 384, which is then every entry's distance from black.
        // With red 64 to 78 and green 65 to 84 it stays between 222 and 255 and fits a byte.
        equidistant.push_back({178, 9, (uint8_t)r, (uint8_t)g, (uint8_t)(384 - r - g)});
    }
    for (const auto& [what, entries] : {std::pair{"repeated", repeated}, {"packed", packed}, {"equidistant", equidistant}}) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(LoadPaletteFile(WritePalette(entries).c_str()));
        ExpectTablesMatchReference();
        ReleasePalette();
    }
}

// A larger palette would make the tables slow to build for nothing.
TEST_F(Palette, AtMostMaxEntries) {
    std::mt19937 rng(99);
    ASSERT_TRUE(LoadPaletteFile(WritePalette(RandomPalette(rng, MAX_PALETTE_ENTRIES, 1)).c_str()));
    ReleasePalette();
    // One entry over the limit. The path is kept because the expected message quotes it.
    const std::string path = WritePalette(RandomPalette(rng, MAX_PALETTE_ENTRIES + 1, 1));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadPaletteFile(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vorpaline: " + path + ": claims 4609 entries, more than the 4608 a palette may have\n");
    EXPECT_EQ(PaletteCount, 0);
}

TEST_F(Palette, ShippedPaletteTablesEqualTheLinearAlgorithms) {
    const std::string path = support::SourcePath("data/default.pal");
    ASSERT_TRUE(LoadPaletteFile(path.c_str()));
    ExpectTablesMatchReference();
    // A cleared cell (a space on black) is palette entry 0, which is black.
    Cell cleared{};
    cleared.Char.UnicodeChar = 32;
    EXPECT_EQ(PaletteIndexOf(cleared), 0);
    // Index 0 is also the answer for a cell the palette does not hold, so entry 0 itself is
    // checked to be black.
    EXPECT_EQ(PaletteRGB[0], 0u);
}

TEST_F(Palette, NearestColourTiesGoToTheLowestIndex) {
    ASSERT_TRUE(LoadPaletteFile(WritePalette({{1, 1, 20, 0, 0}, {2, 2, 0, 20, 0}, {3, 3, 10, 10, 0}}).c_str()));
    EXPECT_EQ(NearestColour(10, 10, 0), 2);
    EXPECT_EQ(NearestColour(15, 5, 0), 0);  // 10 from entry 0 and from entry 2
    // Entries 1 and 2 are both 10 away and entry 0 is 30 away, so the tie goes to 1.
    EXPECT_EQ(NearestColour(5, 15, 0), 1);
}

TEST_F(Palette, ShadeLevelsOfWhite) {
    // One grey entry per value, so the nearest search returns the value searched for.
    std::vector<Entry> greys;
    for (int v = 0; v < 256; v++) greys.push_back({(uint8_t)v, 0, (uint8_t)v, (uint8_t)v, (uint8_t)v});
    ASSERT_TRUE(LoadPaletteFile(WritePalette(greys).c_str()));
    // Level 0 keeps the entry; level k searches for 255 * (255 - k) / 256, rounded down. Level 1
    // gives 64770 / 256 = 253, level 128 gives 32385 / 256 = 126, and level 254 gives 255 / 256 =
    // 0.
    EXPECT_EQ(ShadeTable[255][0], 255);
    EXPECT_EQ(ShadeTable[255][1], 253);
    EXPECT_EQ(ShadeTable[255][128], 126);
    EXPECT_EQ(ShadeTable[255][254], 0);
    EXPECT_EQ(ShadeTable[255][255], 0);
}

TEST_F(Palette, ColourCubeKeepsTheLaterEntryOfASharedCell) {
    ASSERT_TRUE(LoadPaletteFile(WritePalette({{32, 0, 0, 0, 0}, {1, 1, 0x20, 0x40, 0x60}, {2, 2, 0x2F, 0x4F, 0x6F}}).c_str()));
    EXPECT_EQ(ColourCube[2][4][6], 2);
    // Entry 1 has exactly this colour, but the cube knows only the upper four bits of a channel,
    // and entry 2 claimed the cell after it.
    EXPECT_EQ(CubeColour(0x20, 0x40, 0x60), 2);
    // Channels out of range are clamped, not wrapped: 300 counts as 255 and lands in level 15, -5
    // counts as 0, and 128 lands in level 8.
    EXPECT_EQ(CubeColour(300, -5, 128), ColourCube[15][0][8]);
}

TEST_F(Palette, PaletteIndexOfEqualsTheLinearSearch) {
    // Duplicated cells, bright backgrounds (attribute bytes >= 0x80) and cells not in the palette.
    std::vector<Entry> entries = {{219, 0x0C, 255, 0, 0}, {177, 0x9C, 200, 50, 50}, {219, 0x0C, 1, 2, 3}, {32, 0xF0, 255, 255, 255}};
    ASSERT_TRUE(LoadPaletteFile(WritePalette(entries).c_str()));
    // An attribute byte of 0x80 or more must not be sign-extended on its way into the 16-bit
    // field, where it would become 0xFF9C.
    EXPECT_EQ(PaletteCells[1].Attributes, 0x9C);
    std::mt19937 rng(7);
    for (int q = 0; q < 20000; q++) {
        Cell c;
        const Entry& e = entries[rng() % entries.size()];
        // Two queries in three take the glyph of a real entry and four in five its attribute, so
        // hits, half matches and misses all occur. The character's high byte is always random.
        c.Char.UnicodeChar = (WCHAR)((rng() & 0xFF00) | (q % 3 ? e.glyph : rng() & 0xFF));
        c.Attributes = (WORD)(q % 5 ? e.attribute : rng() & 0xFFFF);
        ASSERT_EQ(PaletteIndexOf(c), PaletteIndexOfLinear(c)) << "glyph " << (c.Char.UnicodeChar & 0xFF) << " attribute " << c.Attributes;
    }
    Cell duplicate{};
    duplicate.Char.UnicodeChar = 219;
    duplicate.Attributes = 0x0C;
    // Entries 0 and 2 share glyph and attribute and differ only in colour; the first of them is
    // the answer.
    EXPECT_EQ(PaletteIndexOf(duplicate), 0);
    Cell absent{};
    absent.Char.UnicodeChar = 32;
    // Entry 3 has the same glyph but attribute 0xF0. Both must match, so this cell is not found
    // and gets 0.
    EXPECT_EQ(PaletteIndexOf(absent), 0);
    // After a release no cell matches the palette that was.
    ReleasePalette();
    Cell red{};
    red.Char.UnicodeChar = 219;
    red.Attributes = 0x0C;
    EXPECT_EQ(PaletteIndexOf(red), 0);
}

TEST_F(Palette, TrailingBytesAreIgnored) {
    std::vector<Entry> entries = {{32, 0, 0, 0, 0}, {219, 0x0F, 255, 255, 255}};
    ASSERT_TRUE(LoadPaletteFile(WritePalette(entries, -1, 7).c_str()));
    EXPECT_EQ(PaletteCount, 2);
    EXPECT_EQ(PaletteRGB[1], 0xFFFFFFu);
}

TEST_F(Palette, BrokenFilesAreRefusedWithNothingAllocated) {
    // The files must fail without leaving a table behind. -3 & 0xFFFF is 65533, the 16-bit pattern
    // of -3, and the third file promises 3 entries but holds 2.
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing file", "/nonexistent/default.pal"},
        {"count 0", WritePalette({}, 0)},
        {"negative count", WritePalette({{32, 0, 0, 0, 0}}, -3 & 0xFFFF)},
        {"shorter than its count", WritePalette({{32, 0, 0, 0, 0}, {219, 15, 255, 255, 255}}, 3)},
        {"only one byte", WritePalette({}, 0)},
    };
    // Cuts the last case's file down to one byte, too short even for the count. The index 4
    // depends on the order of the table above.
    std::filesystem::resize_file(cases[4].path, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadPaletteFile(c.path.c_str()));
        std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
        EXPECT_EQ(PaletteCount, 0);
        EXPECT_EQ(PaletteCells, nullptr);
        EXPECT_EQ(ShadeTable, nullptr);
        ReleasePalette();  // frees nothing, must not crash
        // With no palette loaded a lookup must still answer 0 and not follow the null tables.
        EXPECT_EQ(PaletteIndexOf(Cell{}), 0);
    }
}

}  // namespace
