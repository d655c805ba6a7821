// palette.cpp - loading the palette, building the ShadeTable and ColourCube.
//
// NearestColour must give exactly the linear search's answer (sum of absolute
// differences, ties to the lowest index), but it runs some hundred thousand
// times while the tables are built. So LoadPalette first works out, for each
// 16 x 16 x 16 box of colour space, the few entries that can be nearest to a
// point inside it; a query then searches only those, in ascending index order.
// PaletteIndexOf likewise reads a table built at load instead of searching.
#include "colour/palette.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/file_problem.h"

int16_t PaletteCount = 0;
Cell* PaletteCells = nullptr;
uint32_t* PaletteRGB = nullptr;
ShadeRow* ShadeTable = nullptr;
PaletteIndex ColourCube[16][16][16];

// First palette index of each (glyph byte, attribute byte) pair, -1 for none.
static PaletteIndex CellLookup[256][256];


// For each 16-wide box of colour space, the entries that can be nearest to a point in it.
static std::vector<int16_t> BoxCandidates;
static int BoxStart[4097];

static int ChannelR(int i) { return (PaletteRGB[i] >> 16) & 0xFF; }
static int ChannelG(int i) { return (PaletteRGB[i] >> 8) & 0xFF; }
static int ChannelB(int i) { return PaletteRGB[i] & 0xFF; }

// Smallest and largest |c - x| over x in [lo, lo + 15].
static int MinAxisDistance(int c, int lo) { return c < lo ? lo - c : (c > lo + 15 ? c - (lo + 15) : 0); }
static int MaxAxisDistance(int c, int lo) {
    int a = c - lo, b = lo + 15 - c;
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;
    return a > b ? a : b;
}

static void BuildBoxCandidates() {
    BoxCandidates.clear();
    int n = PaletteCount;
    std::vector<int> minDistance(n);
    for (int box = 0; box < 4096; box++) {
        int r0 = (box >> 8) * 16, g0 = ((box >> 4) & 15) * 16, b0 = (box & 15) * 16;
        // Every point of the box lies within `bound` of some entry, so the
        // nearest entry of any point is at most `bound` away from it.
        int bound = 1 << 30;
        for (int i = 0; i < n; i++) {
            int farthest = MaxAxisDistance(ChannelR(i), r0) + MaxAxisDistance(ChannelG(i), g0) + MaxAxisDistance(ChannelB(i), b0);
            if (farthest < bound) bound = farthest;
            minDistance[i] = MinAxisDistance(ChannelR(i), r0) + MinAxisDistance(ChannelG(i), g0) + MinAxisDistance(ChannelB(i), b0);
        }
        BoxStart[box] = (int)BoxCandidates.size();
        for (int i = 0; i < n; i++)
            if (minDistance[i] <= bound) BoxCandidates.push_back((int16_t)i);
    }
    BoxStart[4096] = (int)BoxCandidates.size();
}

static PaletteIndex NearestColourLinear(int r, int g, int b) {
    int best = 99999999;
    PaletteIndex result = -1;
    for (int i = 0; i < PaletteCount; i++) {
        int d = abs(ChannelR(i) - r) + abs(ChannelG(i) - g) + abs(ChannelB(i) - b);
        if (d < best) {
            best = d;
            result = (PaletteIndex)i;
        }
    }
    return result;
}

PaletteIndex NearestColour(int r, int g, int b) {
    if (PaletteCount <= 0 || BoxCandidates.empty() || r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
        return NearestColourLinear(r, g, b);
    int box = (r >> 4) * 256 + (g >> 4) * 16 + (b >> 4);
    int best = 99999999;
    PaletteIndex result = -1;
    for (int k = BoxStart[box]; k < BoxStart[box + 1]; k++) {
        int i = BoxCandidates[k];
        int d = abs(ChannelR(i) - r) + abs(ChannelG(i) - g) + abs(ChannelB(i) - b);
        if (d < best) {
            best = d;
            result = (PaletteIndex)i;
        }
    }
    return result;
}

PaletteIndex CubeColour(int r, int g, int b) {
    if (r > 255) r = 255;
    if (r < 0) r = 0;
    if (g > 255) g = 255;
    if (g < 0) g = 0;
    if (b > 255) b = 255;
    if (b < 0) b = 0;
    return ColourCube[r >> 4][g >> 4][b >> 4];
}

PaletteIndex PaletteIndexOfLinear(Cell c) {
    for (int i = 0; i < PaletteCount; i++)
        if (PaletteCells[i].Attributes == c.Attributes && (uint8_t)PaletteCells[i].Char.AsciiChar == (uint8_t)c.Char.AsciiChar)
            return (PaletteIndex)i;
    return 0;
}

PaletteIndex PaletteIndexOf(Cell c) {
    // Palette attributes are single bytes, so a wider attribute word matches no entry.
    if (PaletteCount <= 0 || c.Attributes > 0xFF) return 0;
    PaletteIndex i = CellLookup[(uint8_t)c.Char.AsciiChar][c.Attributes];
    return i < 0 ? 0 : i;
}

static void BuildShadeTable() {
    for (int i = 0; i < PaletteCount; i++) {
        int R = ChannelR(i), G = ChannelG(i), B = ChannelB(i);
        int accR = R * 254, accG = G * 254, accB = B * 254;
        ShadeTable[i][0] = (PaletteIndex)i;
        for (int k = 1; k < 256; k++) {
            ShadeTable[i][k] = NearestColour(accR / 256, accG / 256, accB / 256);
            accR -= R;
            accG -= G;
            accB -= B;
        }
    }
}

static void BuildColourCube() {
    for (int r4 = 0; r4 < 16; r4++)
        for (int g4 = 0; g4 < 16; g4++)
            for (int b4 = 0; b4 < 16; b4++)
                ColourCube[r4][g4][b4] = NearestColour(8 + 16 * r4, 8 + 16 * g4, 8 + 16 * b4);
    for (int i = 0; i < PaletteCount; i++)
        ColourCube[ChannelR(i) >> 4][ChannelG(i) >> 4][ChannelB(i) >> 4] = (PaletteIndex)i;
}

static void BuildCellLookup() {
    memset(CellLookup, 0xFF, sizeof CellLookup);
    for (int i = PaletteCount - 1; i >= 0; i--)
        CellLookup[(uint8_t)PaletteCells[i].Char.AsciiChar][PaletteCells[i].Attributes & 0xFF] = (PaletteIndex)i;
}

bool LoadPalette() { return LoadPaletteFile("data/default.pal"); }

bool LoadPaletteFile(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        ReportFileProblem(path, "cannot be opened");
        return false;
    }
    uint8_t header[2];
    if (fread(header, 1, 2, f) != 2) {
        fclose(f);
        ReportFileProblem(path, "is too short to hold the entry count");
        return false;
    }
    int16_t n = (int16_t)(header[0] | header[1] << 8);
    if (n <= 0) {
        fclose(f);
        ReportFileProblem(path, "has no entries (the count must be at least 1)");
        return false;
    }
    std::vector<uint8_t> records((size_t)n * 5);
    size_t got = fread(records.data(), 1, records.size(), f);
    fclose(f);
    if (got != records.size()) {
        char problem[128];
        snprintf(problem, sizeof problem, "ends early: %d entries need %d bytes, the file has %d", n, 2 + 5 * n, (int)(2 + got));
        ReportFileProblem(path, problem);
        return false;
    }

    PaletteCount = n;
    PaletteCells = (Cell*)calloc(n, sizeof(Cell));
    ShadeTable = (ShadeRow*)calloc(n, sizeof(ShadeRow));
    PaletteRGB = (uint32_t*)calloc(n, sizeof(uint32_t));
    for (int i = 0; i < n; i++) {
        const uint8_t* e = &records[(size_t)i * 5];
        PaletteCells[i].Char.UnicodeChar = e[0];
        PaletteCells[i].Attributes = e[1];
        PaletteRGB[i] = (uint32_t)e[2] << 16 | (uint32_t)e[3] << 8 | e[4];
    }
    BuildCellLookup();
    BuildBoxCandidates();
    BuildShadeTable();
    BuildColourCube();
    return true;
}

void ReleasePalette() {
    free(PaletteCells);
    PaletteCells = nullptr;
    free(ShadeTable);
    ShadeTable = nullptr;
    free(PaletteRGB);
    PaletteRGB = nullptr;
    PaletteCount = 0;
    BoxCandidates.clear();
    memset(ColourCube, 0, sizeof ColourCube);
}
