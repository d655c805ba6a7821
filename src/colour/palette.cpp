// palette.cpp - loading the palette, building the ShadeTable and ColourCube.
//
// NearestColour must give exactly the linear search's answer (sum of absolute
// differences, ties to the lowest index), but it runs N * 255 + 4096 times
// while the tables are built. So LoadPalette first puts the palette's
// colours in a k-d tree, which answers each query from a few of them.
// PaletteIndexOf likewise reads a table built at load instead of searching.
#include "colour/palette.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/data_folder.h"
#include "platform/file_problem.h"
#include "platform/files.h"

int16_t PaletteCount = 0;
Cell* PaletteCells = nullptr;
uint32_t* PaletteRGB = nullptr;
ShadeRow* ShadeTable = nullptr;
PaletteIndex ColourCube[16][16][16];

// First palette index of each (glyph byte, attribute byte) pair, -1 for none.
static PaletteIndex CellLookup[256][256];


static int ChannelR(int i) { return (PaletteRGB[i] >> 16) & 0xFF; }
static int ChannelG(int i) { return (PaletteRGB[i] >> 8) & 0xFF; }
static int ChannelB(int i) { return PaletteRGB[i] & 0xFF; }

// A k-d tree over the palette's distinct colours. An entry whose colour an
// earlier entry already has is left out: it can never be nearest, as ties
// go to the lower index. Each node knows the box its colours span and the
// lowest index among them, so a query skips every subtree that cannot hold
// a better (distance, index) pair than the best found so far: the answer is
// the linear search's, at a few dozen distances a query whatever the colours.
struct ColourPoint {
    int16_t channel[3];
    int16_t index;
};
// A node's bound on the distance from a query to its colours is the larger
// of two: the distance to its box, and the distance along the four diagonal
// directions (r + g + b, r + g - b, r - g + b, -r + g + b) to the range its
// colours cover there. The second is tight for the faces of the sphere of
// this distance (an octahedron), where colours at one distance lie.
struct ColourNode {
    int16_t low[3], high[3];
    int16_t diagonalLow[4], diagonalHigh[4];
    int16_t lowestIndex;
    int32_t first, count;  // its points: TreePoints[first .. first + count)
    int32_t left, right;   // children, -1 for a leaf
};
static std::vector<ColourPoint> TreePoints;
static std::vector<ColourNode> TreeNodes;
static const int TREE_LEAF_SIZE = 6;

static void Diagonals(int r, int g, int b, int out[4]) {
    out[0] = r + g + b;
    out[1] = r + g - b;
    out[2] = r - g + b;
    out[3] = -r + g + b;
}

static int32_t BuildTreeNode(int32_t first, int32_t count) {
    ColourNode node;
    node.first = first;
    node.count = count;
    node.left = node.right = -1;
    node.lowestIndex = INT16_MAX;
    for (int a = 0; a < 3; a++) node.low[a] = INT16_MAX, node.high[a] = INT16_MIN;
    for (int a = 0; a < 4; a++) node.diagonalLow[a] = INT16_MAX, node.diagonalHigh[a] = INT16_MIN;
    for (int32_t p = first; p < first + count; p++) {
        const ColourPoint& point = TreePoints[p];
        int diagonal[4];
        Diagonals(point.channel[0], point.channel[1], point.channel[2], diagonal);
        for (int a = 0; a < 3; a++) {
            node.low[a] = std::min(node.low[a], point.channel[a]);
            node.high[a] = std::max(node.high[a], point.channel[a]);
        }
        for (int a = 0; a < 4; a++) {
            node.diagonalLow[a] = std::min(node.diagonalLow[a], (int16_t)diagonal[a]);
            node.diagonalHigh[a] = std::max(node.diagonalHigh[a], (int16_t)diagonal[a]);
        }
        node.lowestIndex = std::min(node.lowestIndex, point.index);
    }
    const int32_t at = (int32_t)TreeNodes.size();
    TreeNodes.push_back(node);
    if (count <= TREE_LEAF_SIZE) return at;
    int axis = 0;
    for (int a = 1; a < 3; a++)
        if (node.high[a] - node.low[a] > node.high[axis] - node.low[axis]) axis = a;
    const int32_t half = count / 2;
    std::nth_element(TreePoints.begin() + first, TreePoints.begin() + first + half, TreePoints.begin() + first + count,
                     [axis](const ColourPoint& a, const ColourPoint& b) { return a.channel[axis] < b.channel[axis]; });
    const int32_t left = BuildTreeNode(first, half);
    const int32_t right = BuildTreeNode(first + half, count - half);
    TreeNodes[at].left = left;
    TreeNodes[at].right = right;
    return at;
}

static void BuildColourTree() {
    TreePoints.clear();
    TreeNodes.clear();
    std::vector<uint64_t> sorted(PaletteCount);  // colour, then index
    for (int i = 0; i < PaletteCount; i++) sorted[i] = (uint64_t)(PaletteRGB[i] & 0xFFFFFF) << 15 | (uint64_t)i;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < PaletteCount; k++) {
        if (k > 0 && sorted[k] >> 15 == sorted[k - 1] >> 15) continue;  // a repeated colour
        const int i = (int)(sorted[k] & 0x7FFF);
        TreePoints.push_back({{(int16_t)ChannelR(i), (int16_t)ChannelG(i), (int16_t)ChannelB(i)}, (int16_t)i});
    }
    if (!TreePoints.empty()) BuildTreeNode(0, (int32_t)TreePoints.size());
}

// No colour of the node is nearer than this to the query q (its channels
// and its diagonals).
static int NodeBound(const ColourNode& node, const int q[7]) {
    int bound = 0;
    for (int a = 0; a < 3; a++)
        bound += q[a] < node.low[a] ? node.low[a] - q[a] : q[a] > node.high[a] ? q[a] - node.high[a] : 0;
    for (int a = 0; a < 4; a++) {
        const int v = q[3 + a];
        const int d = v < node.diagonalLow[a] ? node.diagonalLow[a] - v : v > node.diagonalHigh[a] ? v - node.diagonalHigh[a] : 0;
        if (d > bound) bound = d;
    }
    return bound;
}

// Searches the node whose bound for q is bound.
static void SearchTree(int32_t at, int bound, const int q[7], int& bestDistance, int& bestIndex) {
    const ColourNode& node = TreeNodes[at];
    if (bound > bestDistance || (bound == bestDistance && node.lowestIndex > bestIndex)) return;
    if (node.left < 0) {
        for (int32_t p = node.first; p < node.first + node.count; p++) {
            const ColourPoint& point = TreePoints[p];
            const int d = abs(point.channel[0] - q[0]) + abs(point.channel[1] - q[1]) + abs(point.channel[2] - q[2]);
            if (d < bestDistance || (d == bestDistance && point.index < bestIndex)) {
                bestDistance = d;
                bestIndex = point.index;
            }
        }
        return;
    }
    // The nearer child first (of two as near, the one with the lower
    // index), so that the other is more often skipped.
    int32_t nearer = node.left, farther = node.right;
    int nearerBound = NodeBound(TreeNodes[nearer], q), fartherBound = NodeBound(TreeNodes[farther], q);
    if (fartherBound < nearerBound ||
        (fartherBound == nearerBound && TreeNodes[farther].lowestIndex < TreeNodes[nearer].lowestIndex)) {
        std::swap(nearer, farther);
        std::swap(nearerBound, fartherBound);
    }
    SearchTree(nearer, nearerBound, q, bestDistance, bestIndex);
    SearchTree(farther, fartherBound, q, bestDistance, bestIndex);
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

// NearestColour, starting from a guess (an entry, or -1): the guess's
// distance bounds the search from the start. The shade levels of one entry
// lie close together, so each level's answer is a good guess for the next.
static PaletteIndex NearestColourFrom(int r, int g, int b, int guess) {
    // Far outside the colour cube the distances could overflow the tree's
    // sums; the linear search takes those (callers stay inside 0..255).
    if (TreeNodes.empty() || r < -4096 || r > 4096 || g < -4096 || g > 4096 || b < -4096 || b > 4096)
        return NearestColourLinear(r, g, b);
    int q[7] = {r, g, b};
    Diagonals(r, g, b, q + 3);
    int bestDistance = 99999999, bestIndex = INT16_MAX;
    if (guess >= 0 && guess < PaletteCount) {
        bestDistance = abs(ChannelR(guess) - r) + abs(ChannelG(guess) - g) + abs(ChannelB(guess) - b);
        bestIndex = guess;
    }
    SearchTree(0, NodeBound(TreeNodes[0], q), q, bestDistance, bestIndex);
    return (PaletteIndex)bestIndex;
}

PaletteIndex NearestColour(int r, int g, int b) { return NearestColourFrom(r, g, b, -1); }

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
            ShadeTable[i][k] = NearestColourFrom(accR / 256, accG / 256, accB / 256, ShadeTable[i][k - 1]);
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

bool LoadPalette() { return LoadPaletteFile(DataPath(PALETTE_FILE_NAME).c_str()); }

bool LoadPaletteFile(const char* path) {
    FILE* f = OpenDataFile(path);  // says why when it cannot
    if (!f) return false;
    uint8_t header[2];
    if (fread(header, 1, 2, f) != 2) {
        fclose(f);
        ReportFileProblem(path, "is too short to hold the entry count");
        return false;
    }
    int16_t n = (int16_t)(header[0] | header[1] << 8);
    if (n <= 0) {
        fclose(f);
        char problem[96];
        snprintf(problem, sizeof problem, "has no entries (its count is %d; it must be at least 1)", n);
        ReportFileProblem(path, problem);
        return false;
    }
    if (n > MAX_PALETTE_ENTRIES) {
        fclose(f);
        char problem[96];
        snprintf(problem, sizeof problem, "claims %d entries, more than the %d a palette may have", n,
                 MAX_PALETTE_ENTRIES);
        ReportFileProblem(path, problem);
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
    BuildColourTree();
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
    TreePoints.clear();
    TreeNodes.clear();
    memset(ColourCube, 0, sizeof ColourCube);
}
