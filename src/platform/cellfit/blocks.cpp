// blocks.cpp - the 24-bit cells of a resampled picture as blocks of two colours.
#include "platform/cellfit/blocks.h"

#include <algorithm>
#include <cmath>

#include "platform/cellfit/geometry.h"
#include "platform/cellfit/resample.h"

// Where the picture is resampled, terminal cells rarely line up with console
// cells: a cell often straddles a console row's edge (at 120 x 35 every
// cell covers 1.4 console rows) or a column's (at 120 columns every other
// one, half way across). In 24-bit colour each cell shows, of the blocks that
// split it in two colours, the one that comes closest to the console cells
// it covers, each colour the mean of the console cells' colours over its
// part (least squares): the upper half block, the lower one to seven eighths
// and the left one to seven eighths, the single quadrants and the diagonal.
// So an edge falls within an eighth of a cell of where it is, and the cell
// keeps its mean colour exactly. Where nothing gains on the upper half block
// it is that, as elsewhere (fewer glyph changes).
// The blocks' parts are as the terminal draws them (geometry.h).


namespace {

// The foreground of a block: a rectangle of the cell, or two (the
// diagonal), each an x interval and a y interval out of the tables below.
struct BlockShape {
    uint16_t glyph;
    int parts;
    int across[2], down[2];
    bool lower;  // a lower eighth block, whose bottom row may show the background
};

// Intervals across (fractions of the cell's width) and down (of its height).
enum { X_FULL, X_LEFT_EIGHTHS, X_QUADRANT_LEFT = X_LEFT_EIGHTHS + 7, X_QUADRANT_RIGHT, X_INTERVALS };
enum { Y_FULL, Y_UPPER_HALF, Y_LOWER_EIGHTHS, Y_QUADRANT_LOWER = Y_LOWER_EIGHTHS + 6, Y_COLUMN, Y_INTERVALS };

// The upper half block first: the choice where nothing gains on it.
constexpr int BLOCKS = 19;

struct BlockGeometry {
    double across[X_INTERVALS][2], down[Y_INTERVALS][2];
    BlockShape shape[BLOCKS];

    explicit BlockGeometry(int cellHeight) {
        const BlockEdges e = BlockEdgesFor(cellHeight);
        auto set = [](double (&interval)[2], double a, double b) { interval[0] = a, interval[1] = b; };
        set(across[X_FULL], 0, 1), set(down[Y_FULL], 0, 1);
        for (int k = 1; k <= 7; k++) set(across[X_LEFT_EIGHTHS + k - 1], 0, e.leftEighthRight[k - 1]);
        set(across[X_QUADRANT_LEFT], 0, e.quadrantSplit), set(across[X_QUADRANT_RIGHT], e.quadrantSplit, 1);
        set(down[Y_UPPER_HALF], 0, e.upperHalfBottom);
        for (int i = 0; i < 6; i++) set(down[Y_LOWER_EIGHTHS + i], e.lowerEighthTop[i], e.lowerEighthBottom[i]);
        set(down[Y_QUADRANT_LOWER], e.lowerQuadrantTop, e.lowerQuadrantBottom);
        set(down[Y_COLUMN], 0, e.leftEighthBottom);
        static const int LOWER_EIGHTHS_OF[6] = {1, 2, 3, 5, 6, 7};  // as BlockEdges has them
        int n = 0;
        shape[n++] = {UPPER_HALF, 1, {X_FULL}, {Y_UPPER_HALF}, false};
        for (int i = 0; i < 6; i++)
            shape[n++] = {LowerEighthsGlyph(LOWER_EIGHTHS_OF[i]), 1, {X_FULL}, {Y_LOWER_EIGHTHS + i}, true};
        for (int k = 1; k <= 7; k++) shape[n++] = {LeftEighthsGlyph(k), 1, {X_LEFT_EIGHTHS + k - 1}, {Y_COLUMN}, false};
        shape[n++] = {QUADRANT_UPPER_LEFT, 1, {X_QUADRANT_LEFT}, {Y_UPPER_HALF}, false};
        shape[n++] = {QUADRANT_UPPER_RIGHT, 1, {X_QUADRANT_RIGHT}, {Y_UPPER_HALF}, false};
        shape[n++] = {QUADRANT_LOWER_LEFT, 1, {X_QUADRANT_LEFT}, {Y_QUADRANT_LOWER}, false};
        shape[n++] = {QUADRANT_LOWER_RIGHT, 1, {X_QUADRANT_RIGHT}, {Y_QUADRANT_LOWER}, false};
        shape[n++] = {QUADRANT_DIAGONAL, 2, {X_QUADRANT_LEFT, X_QUADRANT_RIGHT}, {Y_UPPER_HALF, Y_QUADRANT_LOWER}, false};
    }
};

// One direction of the blocks' resample: output j (a terminal column or row)
// covers console units [first[j], first[j] + count[j]), and weight[(j *
// intervals + v) * most + u] is how much of interval v of output j unit
// first[j] + u covers, as a fraction of the output.
struct BlockAxis {
    std::vector<int> first, count;
    std::vector<float> weight;
    int most = 1;

    void Make(int units, int outputs, const double (*intervals)[2], int intervalCount) {
        first.resize(outputs), count.resize(outputs);
        const double step = (double)units / outputs;
        most = 1;
        for (int j = 0; j < outputs; j++) {
            const double x0 = j * step, x1 = j + 1 == outputs ? units : (j + 1) * step;
            first[j] = std::min(units - 1, (int)x0);
            const int last = std::max(first[j], std::min(units - 1, (int)std::ceil(x1) - 1));
            count[j] = last - first[j] + 1;
            most = std::max(most, count[j]);
        }
        weight.assign((size_t)outputs * intervalCount * most, 0.0f);
        for (int j = 0; j < outputs; j++) {
            const double x0 = j * step, x1 = j + 1 == outputs ? units : (j + 1) * step;
            for (int v = 0; v < intervalCount; v++) {
                const double a = x0 + intervals[v][0] * (x1 - x0), b = x0 + intervals[v][1] * (x1 - x0);
                for (int u = 0; u < count[j]; u++) {
                    const int unit = first[j] + u;
                    const double o = std::min<double>(unit + 1, b) - std::max<double>(unit, a);
                    weight[((size_t)j * intervalCount + v) * most + u] = o > 0 ? (float)(o / (x1 - x0)) : 0.0f;
                }
            }
        }
    }
    const float* Weights(int j, int v, int intervalCount) const { return &weight[((size_t)j * intervalCount + v) * most]; }
};

// How much less squared RGB error (over the cell's area, as a fraction of
// it) a block must have than the upper half block to be shown instead:
// rounding aside, some gain.
constexpr float SPLIT_GAIN = 3.0f;
// A lower eighth block shows its background in the cell's last pixel row
// (xterm): not where that is lighter than its foreground by more than this
// (luma, 0-255), which would show as a lit line.
constexpr int LIT_LINE = 32;
// Corrections of the blocks' colours per frame (each colour moves at most
// BLOCK_TINT_LIMIT, blocks.h).
constexpr int BLOCK_CORRECTIONS = 10;
// A console cell's mean off by less than this (0-255) moves no cell: far
// below what rounding to 8 bits shows.
constexpr float NOTHING_LACKING = 1e-3f;
// The rows of a band (the work that may run at once): the cut depends on the
// picture's size alone.
constexpr int BLOCK_BAND_ROWS = 16;

// What a cell's part covers of one console cell, as fractions of the
// terminal cell: its foreground and all of it.
struct Cover {
    int unit;  // console row * 80 + column
    float inked, all;
    float weight[2];  // inked and the rest over the console cell's area: how its error moves each colour
};
}  // namespace

struct BlockTables::Tables {
    int width = 0, rows = 0, cellHeight = -1, threads = 0;
    std::unique_ptr<BlockGeometry> geometry;
    BlockAxis across, down;
    std::vector<float> colours;  // the console cells' colours, 50 x 80 RGB
    std::vector<float> unitArea; // each console cell's area in terminal cells
    std::vector<float> sums, errors;  // per console cell, RGB
    std::vector<uint8_t> lacking;     // per console cell: its mean is off (by NOTHING_LACKING or more)
    std::vector<float> ink, base;     // per cell: foreground and background RGB now, and as chosen
    std::vector<uint8_t> shape;       // per cell: its block
    int mostCovers = 0;               // covers a cell has room for
    std::vector<uint8_t> coverCount;  // per cell: its covers, covers[at * mostCovers] on
    std::vector<float> weights;       // per cell, each colour: one over its covers' weights added (0: none)
    std::vector<Cover> covers;
    std::vector<uint8_t> bandExact;   // per band of rows: every cell within one colour
    std::vector<float> bandSums;      // per band of rows, per console cell, RGB: what its cells show of it
    std::vector<size_t> bandUnits;    // per band of rows: the floats of bandSums its cells cover, [begin, end)
    std::vector<float> column;        // per interval down, per console column: the colour sum (one cell's)
};

BlockTables::BlockTables() : tables(std::make_unique<Tables>()) {}
BlockTables::~BlockTables() = default;

void DirectBlocks(BlockTables& state, const ConsoleModel& model, int width, int rows, int cellHeight, TerminalCell* cells,
                  const BandRunner& parallel, int threads) {
    BlockTables::Tables& t = *state.tables;
    const size_t cellCount = (size_t)width * rows;
    const int bands = (rows + BLOCK_BAND_ROWS - 1) / BLOCK_BAND_ROWS;
    if (t.width != width || t.rows != rows || t.cellHeight != cellHeight || t.threads != threads) {
        t.width = width, t.rows = rows, t.cellHeight = cellHeight, t.threads = threads;
        t.geometry = std::make_unique<BlockGeometry>(cellHeight);
        t.across.Make(CONSOLE_COLUMNS, width, t.geometry->across, X_INTERVALS);
        t.down.Make(CONSOLE_ROWS, rows, t.geometry->down, Y_INTERVALS);
        t.colours.resize((size_t)CONSOLE_ROWS * CONSOLE_COLUMNS * 3);
        t.sums.resize(t.colours.size()), t.errors.resize(t.colours.size());
        t.lacking.resize((size_t)CONSOLE_ROWS * CONSOLE_COLUMNS);
        t.unitArea.assign((size_t)CONSOLE_ROWS * CONSOLE_COLUMNS, 0.0f);
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < width; x++) {
                const float* wx = t.across.Weights(x, X_FULL, X_INTERVALS);
                const float* wy = t.down.Weights(y, Y_FULL, Y_INTERVALS);
                for (int i = 0; i < t.down.count[y]; i++)
                    for (int k = 0; k < t.across.count[x]; k++)
                        t.unitArea[(size_t)(t.down.first[y] + i) * CONSOLE_COLUMNS + t.across.first[x] + k] += wx[k] * wy[i];
            }
        t.ink.resize(cellCount * 6), t.base.resize(cellCount * 6), t.shape.resize(cellCount);
        t.mostCovers = t.down.most * t.across.most;
        t.coverCount.resize(cellCount), t.covers.resize(cellCount * (size_t)t.mostCovers), t.weights.resize(cellCount * 2);
        t.bandExact.resize((size_t)bands), t.bandSums.resize((size_t)bands * t.colours.size());
        t.column.resize((size_t)threads * Y_INTERVALS * t.across.most * 3);
        // The console cells (whole console rows) each band's cells cover.
        t.bandUnits.resize((size_t)bands * 2);
        for (int b = 0; b < bands; b++) {
            const int y0 = b * BLOCK_BAND_ROWS, y1 = std::min(rows, (b + 1) * BLOCK_BAND_ROWS) - 1;
            t.bandUnits[(size_t)b * 2] = (size_t)t.down.first[y0] * CONSOLE_COLUMNS * 3;
            t.bandUnits[(size_t)b * 2 + 1] = (size_t)(t.down.first[y1] + t.down.count[y1]) * CONSOLE_COLUMNS * 3;
        }
    }
    const BlockGeometry& g = *t.geometry;
    ConsoleCellColours(model, t.colours);
    const int most = t.across.most;
    // Each band of rows on its own (the bands may run at once).
    auto chooseBand = [&](int band, int thread) {
      float* column = &t.column[(size_t)thread * Y_INTERVALS * most * 3];
      bool exact = true;  // every cell within one colour
      for (int y = band * BLOCK_BAND_ROWS; y < std::min(rows, (band + 1) * BLOCK_BAND_ROWS); y++)
        for (int x = 0; x < width; x++) {
            const size_t at = (size_t)y * width + x;
            const int i0 = t.down.first[y], ni = t.down.count[y], k0 = t.across.first[x], nk = t.across.count[x];
            float* ink = &t.ink[at * 6];  // foreground RGB, background RGB
            int chosen = 0;
            // Within one colour: that colour, exactly.
            const float* c0 = &t.colours[((size_t)i0 * CONSOLE_COLUMNS + k0) * 3];
            bool one = true;
            for (int i = 0; i < ni && one; i++)
                for (int k = 0; k < nk && one; k++) {
                    const float* c = &t.colours[((size_t)(i0 + i) * CONSOLE_COLUMNS + k0 + k) * 3];
                    one = c[0] == c0[0] && c[1] == c0[1] && c[2] == c0[2];
                }
            if (one) {
                for (int ch = 0; ch < 3; ch++) ink[ch] = ink[3 + ch] = c0[ch];
            } else {
                exact = false;
                // Each interval down's colour sums per console column; the
                // blocks that split across only where the cell straddles a
                // column's edge, the lower ones only where it straddles a row's.
                const bool splitAcross = nk > 1, splitDown = ni > 1;
                for (int v = 0; v < Y_INTERVALS; v++) {
                    if (!splitDown && v >= Y_LOWER_EIGHTHS && v < Y_QUADRANT_LOWER) continue;
                    const float* wy = t.down.Weights(y, v, Y_INTERVALS);
                    for (int k = 0; k < nk; k++) {
                        float sum[3] = {0, 0, 0};
                        for (int i = 0; i < ni; i++) {
                            const float* c = &t.colours[((size_t)(i0 + i) * CONSOLE_COLUMNS + k0 + k) * 3];
                            sum[0] += wy[i] * c[0], sum[1] += wy[i] * c[1], sum[2] += wy[i] * c[2];
                        }
                        float* o = &column[((size_t)v * most + k) * 3];
                        o[0] = sum[0], o[1] = sum[1], o[2] = sum[2];
                    }
                }
                // The colour sum and area of a part.
                auto part = [&](int xv, int yv, float sum[3]) {
                    const float* wx = t.across.Weights(x, xv, X_INTERVALS);
                    const float* wy = t.down.Weights(y, yv, Y_INTERVALS);
                    float area = 0, high = 0;
                    for (int k = 0; k < nk; k++) {
                        const float* c = &column[((size_t)yv * most + k) * 3];
                        sum[0] += wx[k] * c[0], sum[1] += wx[k] * c[1], sum[2] += wx[k] * c[2];
                        area += wx[k];
                    }
                    for (int i = 0; i < ni; i++) high += wy[i];
                    return area * high;
                };
                float total[3] = {0, 0, 0};
                const float whole = part(X_FULL, Y_FULL, total);
                float bestScore = 0;
                for (int b = 0; b < BLOCKS; b++) {
                    const BlockShape& shape = g.shape[b];
                    if ((shape.across[0] != X_FULL && !splitAcross) || (shape.lower && !splitDown)) continue;
                    float sum[3] = {0, 0, 0}, area = 0;
                    for (int p = 0; p < shape.parts; p++) area += part(shape.across[p], shape.down[p], sum);
                    const float rest = whole - area;
                    if (area <= 1e-6f || rest <= 1e-6f) continue;
                    // Least squares: each part in its mean; the less error, the more of this.
                    float score = 0, colours[6];
                    for (int ch = 0; ch < 3; ch++) {
                        const float in = sum[ch], out = total[ch] - sum[ch];
                        score += in * in / area + out * out / rest;
                        colours[ch] = in / area, colours[3 + ch] = out / rest;
                    }
                    if (b == 0) {
                        bestScore = score + SPLIT_GAIN * whole;
                        std::copy(colours, colours + 6, ink);
                        continue;
                    }
                    // A lower block whose background is much the lighter would
                    // show it as a lit line along the cell's bottom.
                    if (shape.lower && 2 * colours[3] + 5 * colours[4] + colours[5] > 2 * colours[0] + 5 * colours[1] + colours[2] + 8 * LIT_LINE)
                        continue;
                    if (score > bestScore) bestScore = score, chosen = b, std::copy(colours, colours + 6, ink);
                }
            }
            t.shape[at] = (uint8_t)chosen;
            // What its parts cover of each console cell.
            Cover* covers = &t.covers[at * (size_t)t.mostCovers];
            int coverCount = 0;
            t.weights[at * 2] = t.weights[at * 2 + 1] = 0;
            const BlockShape& shape = g.shape[chosen];
            const float* wxAll = t.across.Weights(x, X_FULL, X_INTERVALS);
            const float* wyAll = t.down.Weights(y, Y_FULL, Y_INTERVALS);
            for (int i = 0; i < ni; i++)
                for (int k = 0; k < nk; k++) {
                    float inked = 0;
                    for (int p = 0; p < shape.parts; p++)
                        inked += t.across.Weights(x, shape.across[p], X_INTERVALS)[k] * t.down.Weights(y, shape.down[p], Y_INTERVALS)[i];
                    const int unit = (i0 + i) * CONSOLE_COLUMNS + k0 + k;
                    const float all = wxAll[k] * wyAll[i];
                    Cover& cover = covers[coverCount++];
                    cover = {unit, inked, all, {inked / t.unitArea[(size_t)unit], (all - inked) / t.unitArea[(size_t)unit]}};
                    for (int h = 0; h < 2; h++) t.weights[at * 2 + (size_t)h] += cover.weight[h];
                }
            t.coverCount[at] = (uint8_t)coverCount;
            // Kept as its reciprocal: the corrections multiply by it many times a frame.
            for (int h = 0; h < 2; h++) {
                float& w = t.weights[at * 2 + (size_t)h];
                w = w > 0 ? 1.0f / w : 0.0f;
            }
            for (int ch = 0; ch < 6; ch++) ink[ch] = std::min(255.0f, std::max(0.0f, ink[ch]));
            std::copy(ink, ink + 6, &t.base[at * 6]);
        }
      t.bandExact[(size_t)band] = exact;
    };
    parallel(bands, chooseBand);
    bool exact = true;
    for (int b = 0; b < bands; b++) exact = exact && t.bandExact[(size_t)b];
    // The cells of a band of rows, each as the next two steps need them.
    auto cellsOf = [&](int band, size_t& begin, size_t& end) {
        begin = (size_t)band * BLOCK_BAND_ROWS * width;
        end = std::min(cellCount, (size_t)(band + 1) * BLOCK_BAND_ROWS * width);
    };
    const size_t units = t.colours.size();
    for (int pass = 0; pass < BLOCK_CORRECTIONS && !exact; pass++) {
        // Each console cell's mean as the cells show it now (each band's
        // share apart, added in order: the same on any number of threads),
        // and what it lacks.
        parallel(bands, [&](int band, int) {
            float* sums = &t.bandSums[(size_t)band * units];
            std::fill(sums + t.bandUnits[(size_t)band * 2], sums + t.bandUnits[(size_t)band * 2 + 1], 0.0f);
            size_t begin, end;
            cellsOf(band, begin, end);
            for (size_t at = begin; at < end; at++) {
                const float* ink = &t.ink[at * 6];
                const Cover* covers = &t.covers[at * (size_t)t.mostCovers];
                for (int c = 0; c < t.coverCount[at]; c++) {
                    const Cover& cover = covers[c];
                    float* sum = &sums[(size_t)cover.unit * 3];
                    const float rest = cover.all - cover.inked;
                    for (int ch = 0; ch < 3; ch++) sum[ch] += cover.inked * ink[ch] + rest * ink[3 + ch];
                }
            }
        });
        std::fill(t.sums.begin(), t.sums.end(), 0.0f);
        for (int b = 0; b < bands; b++) {
            const float* sums = &t.bandSums[(size_t)b * units];
            for (size_t u = t.bandUnits[(size_t)b * 2]; u < t.bandUnits[(size_t)b * 2 + 1]; u++) t.sums[u] += sums[u];
        }
        float worst = 0;
        for (size_t u = 0; u < t.unitArea.size(); u++) {
            float most = 0;
            for (int ch = 0; ch < 3; ch++) {
                const float e = t.colours[u * 3 + ch] - t.sums[u * 3 + ch] / t.unitArea[u];
                t.errors[u * 3 + ch] = e;
                most = std::max(most, std::fabs(e));
            }
            t.lacking[u] = most >= NOTHING_LACKING;
            worst = std::max(worst, most);
        }
        if (worst < 0.5f) break;  // within rounding
        parallel(bands, [&](int band, int) {
          size_t begin, end;
          cellsOf(band, begin, end);
          for (size_t at = begin; at < end; at++) {
            float change[6] = {0, 0, 0, 0, 0, 0};
            const float* weight = &t.weights[at * 2];  // reciprocals
            const Cover* covers = &t.covers[at * (size_t)t.mostCovers];
            // A cell whose console cells lack nothing stays as it is.
            bool lacking = false;
            for (int c = 0; c < t.coverCount[at] && !lacking; c++) lacking = t.lacking[(size_t)covers[c].unit];
            if (!lacking) continue;
            for (int c = 0; c < t.coverCount[at]; c++) {
                const Cover& cover = covers[c];
                const float* e = &t.errors[(size_t)cover.unit * 3];
                for (int h = 0; h < 2; h++)
                    for (int ch = 0; ch < 3; ch++) change[3 * h + ch] += cover.weight[h] * e[ch];
            }
            float* ink = &t.ink[at * 6];
            const float* base = &t.base[at * 6];
            for (int h = 0; h < 2; h++) {
                if (weight[h] <= 0) continue;
                float d[3], moved = 0;
                for (int ch = 0; ch < 3; ch++) {
                    d[ch] = ink[3 * h + ch] + change[3 * h + ch] * weight[h] - base[3 * h + ch];
                    moved += d[ch] * d[ch];
                }
                const float scale = moved > BLOCK_TINT_LIMIT * BLOCK_TINT_LIMIT ? BLOCK_TINT_LIMIT / std::sqrt(moved) : 1.0f;
                for (int ch = 0; ch < 3; ch++)
                    ink[3 * h + ch] = std::min(255.0f, std::max(0.0f, base[3 * h + ch] + scale * d[ch]));
            }
          }
        });
    }
    for (size_t at = 0; at < cellCount; at++) {
        const float* ink = &t.ink[at * 6];
        uint32_t colours[2] = {0, 0};
        for (int h = 0; h < 2; h++)
            for (int ch = 0; ch < 3; ch++) colours[h] = colours[h] << 8 | (uint32_t)(ink[3 * h + ch] + 0.5f);
        cells[at] = CanonicalCell(g.shape[t.shape[at]].glyph, colours[0], colours[1], false);
    }
}
