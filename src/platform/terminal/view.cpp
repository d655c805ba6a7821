// view.cpp - render modes: layout in the terminal and composing the frame.
#include "platform/terminal/view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/pixels/cell_pixels.h"
#include "platform/terminal/bands.h"

// The picture's designed shape, width over height.
static constexpr double DESIGNED_ASPECT = 1.6;
// How far from it the console's own 80 x 25 grid may be on screen and still
// be preferred to a resampled picture (8 x 17-pixel cells give 1.506).
static constexpr double EXACT_GRID_ASPECT_TOLERANCE = 0.08;

TerminalLayout ChooseTerminalLayout(int columns, int rows, TerminalMode mode, bool text, int cursorRow, int cellWidth,
                                    int cellHeight) {
    TerminalLayout layout;
    if (cellWidth <= 0 || cellHeight <= 0) cellWidth = 1, cellHeight = 2;  // as most fonts are
    layout.cellHeight = cellHeight;
    if (mode == TerminalMode::Cells) {
        const bool wide = columns >= WIDE_COLUMNS && rows >= CONSOLE_ROWS;
        layout.neededColumns = CONSOLE_COLUMNS, layout.neededRows = CONSOLE_ROWS;
        if (columns < CONSOLE_COLUMNS || rows < CONSOLE_ROWS) return layout;  // too small
        layout.kind = wide ? ViewKind::WideCells : ViewKind::Cells;
        const int width = wide ? WIDE_COLUMNS : CONSOLE_COLUMNS;
        layout.area = {(columns - width) / 2, (rows - CONSOLE_ROWS) / 2, width, CONSOLE_ROWS};
        if (text && wide) {
            layout.kind = ViewKind::Cells;
            layout.area = {(columns - CONSOLE_COLUMNS) / 2, layout.area.y, CONSOLE_COLUMNS, CONSOLE_ROWS};
        }
        return layout;
    }
    layout.neededColumns = FEWEST_COLUMNS, layout.neededRows = FEWEST_ROWS;
    if (columns < FEWEST_COLUMNS || rows < FEWEST_ROWS) return layout;  // too small
    // The largest picture of the designed shape that fits, in whole terminal
    // cells; beyond a cell a pixel of the picture it would only cost bytes.
    const int most = columns < PictureWidth(1) ? columns : PictureWidth(1);
    const int mostRows = rows < PictureHeight(1) / 2 ? rows : PictureHeight(1) / 2;
    int width = most;
    int height = (int)std::min<double>(mostRows + 1.0, std::round((double)width * cellWidth / (DESIGNED_ASPECT * cellHeight)));
    if (height > mostRows) {
        height = mostRows;
        width = (int)std::min<double>(most, std::round((double)height * cellHeight * DESIGNED_ASPECT / cellWidth));
    }
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    // Where the console's own grid, 80 x 25 half-block cells, fits and is
    // about as large and nearly the designed shape (fonts of 8 x 16 to
    // 8 x 17 pixels), it shows the console's cells as they are, sharper than
    // any resampling onto a grid a row or two smaller.
    const double exactAspect = (double)CONSOLE_COLUMNS * cellWidth / ((double)(CONSOLE_ROWS / 2) * cellHeight);
    if (columns >= CONSOLE_COLUMNS && rows >= CONSOLE_ROWS / 2 &&
        width <= CONSOLE_COLUMNS + CONSOLE_COLUMNS / 20 &&
        std::fabs(exactAspect / DESIGNED_ASPECT - 1.0) <= EXACT_GRID_ASPECT_TOLERANCE) {
        width = CONSOLE_COLUMNS;
        height = CONSOLE_ROWS / 2;
    }
    layout.kind = ViewKind::Half;
    layout.area = {(columns - width) / 2, (rows - height) / 2, width, height};
    if (text) {
        // The text as glyph cells, in the same place (as much of it as fits),
        // scrolled so that the cursor's row shows.
        const int shown = height < CONSOLE_ROWS ? height : CONSOLE_ROWS;
        layout.kind = ViewKind::Cells;
        layout.area = {columns >= CONSOLE_COLUMNS ? (columns - CONSOLE_COLUMNS) / 2 : 0, (rows - shown) / 2,
                       CONSOLE_COLUMNS, shown};
        int first = cursorRow - shown + 1;
        if (first > CONSOLE_ROWS - shown) first = CONSOLE_ROWS - shown;
        layout.firstRow = first > 0 ? first : 0;
    }
    return layout;
}

// ---- colours of cells ----

// For a terminal without bright backgrounds: the cell whose colour from a
// distance is nearest, among the blanks, shades and full block over the
// eight dark backgrounds.
static TerminalCell NearestDarkShade(uint8_t glyph, WORD attribute) {
    static const uint8_t glyphs[5] = {32, 176, 177, 178, 219};
    const uint32_t want = CellRgb(glyph, attribute);
    uint32_t best = UINT32_MAX;
    TerminalCell cell;
    for (int q = 0; q <= 4; q++)
        for (int f = 0; f < 16; f++)
            for (int b = 0; b < 8; b++) {
                const uint32_t d = RgbDistance(want, BlendRgb(ConsoleRgb(f), ConsoleRgb(b), q));
                if (d < best) best = d, cell = CanonicalCell(glyphs[q], (uint32_t)f, (uint32_t)b, false);
            }
    return cell;
}

TerminalCell ConsoleCellLook(uint8_t glyph, WORD attribute, ColourDepth depth, bool literal, bool darkBackgrounds) {
    const int f = attribute & 15, b = (attribute >> 4) & 15;
    const TerminalCell cell =
        CanonicalCell(glyph, ConsoleColourCode(f, depth), ConsoleColourCode(b, depth), literal);
    if (!darkBackgrounds || depth != ColourDepth::Sixteen) return cell;
    const TerminalForms forms = FormsOf(cell, literal, true, depth);
    for (int i = 0; i < forms.count; i++)
        if (forms.form[i].background == ANY_COLOUR || forms.form[i].background < 8) return cell;
    // Every form needs a bright background: both colours are bright.
    if (!literal && (glyph == 176 || glyph == 177 || glyph == 178)) {
        static const struct Table {
            TerminalCell cell[3][256];
            Table() {
                for (int g = 0; g < 3; g++)
                    for (int a = 0; a < 256; a++) cell[g][a] = NearestDarkShade((uint8_t)(176 + g), (WORD)a);
            }
        } table;
        return table.cell[glyph - 176][attribute & 0xFF];
    }
    // Another glyph: its background darkened, never to its foreground, which would hide it.
    uint32_t dark = 0, best = UINT32_MAX;
    for (int c = 0; c < 8; c++) {
        const uint32_t d = RgbDistance(ConsoleRgb(b), ConsoleRgb(c));
        if (c != f && d < best) best = d, dark = (uint32_t)c;
    }
    return CanonicalCell(glyph, (uint32_t)f, dark, literal);
}

namespace {

// Word-wraps a line to width columns.
void Wrap(const std::string& line, int width, std::vector<std::string>& out) {
    std::string current;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        std::string word = line.substr(at, end - at);
        at = end + 1;
        while ((int)word.size() > width) {  // a word longer than the line is cut
            if (!current.empty()) out.push_back(current), current.clear();
            out.push_back(word.substr(0, (size_t)width));
            word.erase(0, (size_t)width);
        }
        if (current.empty())
            current = word;
        else if ((int)(current.size() + 1 + word.size()) <= width)
            current += " " + word;
        else
            out.push_back(current), current = word;
    }
    if (!current.empty()) out.push_back(current);
}

// The matcher of a depth and palette; the writer's thread keeps a few.
CellMatcher& MatcherFor(ColourDepth depth, const TerminalPalette& palette, bool darkBackgrounds) {
    static thread_local std::vector<std::unique_ptr<CellMatcher>> matchers;
    for (auto& m : matchers)
        if (m->Depth() == depth && m->DarkBackgrounds() == darkBackgrounds &&
            (depth != ColourDepth::Sixteen || m->Palette() == palette))
            return *m;
    if (matchers.size() >= 8) matchers.erase(matchers.begin());  // more than any one run uses
    matchers.push_back(std::make_unique<CellMatcher>(depth, palette, darkBackgrounds));
    return *matchers.back();
}

// One console cell as two terminal cells side by side: blanks, shades and
// full and upper or lower half blocks twice, left and right half blocks as a
// full block and a blank, other glyphs followed by a blank.
void WideCellLook(uint8_t glyph, WORD attribute, ColourDepth depth, bool literal, bool darkBackgrounds,
                  TerminalCell* two) {
    const int f = attribute & 15, b = (attribute >> 4) & 15;
    const TerminalCell cell = ConsoleCellLook(glyph, attribute, depth, literal, darkBackgrounds);
    const TerminalCell foreground = CanonicalCell(219, ConsoleColourCode(f, depth), 0, false);
    const TerminalCell background = CanonicalCell(219, ConsoleColourCode(b, depth), 0, false);
    switch (glyph) {
        case 0: case 32: case 255: case 176: case 177: case 178: case 219: case 220: case 223:
            two[0] = two[1] = cell;
            return;
        case 221: two[0] = foreground, two[1] = background; return;
        case 222: two[0] = background, two[1] = foreground; return;
    }
    two[0] = cell, two[1] = background;
}

}  // namespace

// ---- the resampled picture ----
//
// Each console cell counts as its colour from a distance (CellRgb): the
// shades' dots are finer than any half cell, and sampled they would beat
// against the grid of half cells in stripes. Half cells rarely line up with
// console cells: one that straddles a boundary mixes two cells' colours, so
// an area average leaves each cell's mean off by its neighbours' share in its
// straddling half cells (at 120 columns a third of every edge's contrast,
// which blurs the picture). The area average is only the start: a few
// corrections then move the half cells by the least change (least squares,
// the overlaps' weights solved once per size, as the taps are) that gives
// every console cell its own mean colour again over the half cells' real
// areas, the upper half block's share of a cell included; with fewer half
// cells than console cells, as near as they can. Making up for a neighbour's
// share takes its opposite colour nearby, which shows as a tint (pink beside
// grey next to cyan): so a half cell moves at most RESAMPLE_TINT_LIMIT from
// its area average, and stays in range; the means are kept as far as that
// allows (in 24-bit colour the picture's mean error at 80 x 25 goes from 2.0
// to 0.9 at 432 columns, from 6.0 to 3.7 at 120). Averages are of sRGB
// values, as CellRgb blends a cell's colours and the console's own grid
// shows them, not of light (which would lighten every shade).

namespace {

// Each console cell's colour from a distance (CellRgb) as RGB floats, 0-255,
// 50 x 80 row-major: what the resamples average and correct toward.
void ConsoleCellColours(const ConsoleModel& model, std::vector<float>& out) {
    out.resize((size_t)CONSOLE_ROWS * CONSOLE_COLUMNS * 3);
    for (int i = 0; i < CONSOLE_ROWS; i++)
        for (int k = 0; k < CONSOLE_COLUMNS; k++) {
            const CHAR_INFO& cell = model.cells[i][k];
            const uint32_t rgb = CellRgb((uint8_t)cell.Char.AsciiChar, cell.Attributes);
            float* c = &out[((size_t)i * CONSOLE_COLUMNS + k) * 3];
            c[0] = (float)(rgb >> 16 & 255), c[1] = (float)(rgb >> 8 & 255), c[2] = (float)(rgb & 255);
        }
}

// Corrections per frame: each makes up most of what is left.
constexpr int CORRECTIONS = 4;
// Keeps the correction's system away from singular (relative to its mean
// diagonal), where half cells and console cells nearly coincide and where
// there are fewer half cells than cells; it also damps each correction a little.
constexpr double DAMPING = 0.1;

// One direction of the resample: units console cells (columns or rows) onto
// outputs (terminal columns or half rows), output j covering [edges[j],
// edges[j + 1]) in console cells.
struct ResampleAxis {
    // Output j's taps [begin[j], begin[j + 1]): console unit unit[t], of which it
    // covers share[t]; weight[t] is that over the output's own width (the area average).
    std::vector<int> begin, unit;
    std::vector<float> share, weight;
    // Output j's correction [gainBegin[j], gainBegin[j + 1]): gain[t] times
    // the error of unit gainUnit[t].
    std::vector<int> gainBegin, gainUnit;
    std::vector<float> gain;

    void Make(int units, const std::vector<double>& edges) {
        const int outputs = (int)edges.size() - 1;
        std::vector<double> a((size_t)units * outputs, 0.0);  // a[i * outputs + j]: unit i's share in output j
        begin.assign(1, 0), unit.clear(), share.clear(), weight.clear();
        for (int j = 0; j < outputs; j++) {
            const double x0 = edges[j], x1 = edges[j + 1];
            for (int i = (int)x0; i < units && i < x1; i++) {
                const double o = std::min<double>(i + 1, x1) - std::max<double>(i, x0);
                if (o <= 1e-12) continue;
                unit.push_back(i), share.push_back((float)o), weight.push_back((float)(o / (x1 - x0)));
                a[(size_t)i * outputs + j] = o;
            }
            begin.push_back((int)unit.size());
        }
        // The least change of the outputs that corrects the units' means by
        // e: G e with G = A^T (A A^T + d I)^-1 = (A^T A + d I)^-1 A^T, through
        // the smaller of the two Gram matrices.
        const bool moreOutputs = outputs >= units;
        const int n = moreOutputs ? units : outputs, m = moreOutputs ? outputs : units;
        auto at = [&](int p, int k) { return moreOutputs ? a[(size_t)p * outputs + k] : a[(size_t)k * outputs + p]; };
        std::vector<double> gram((size_t)n * n, 0.0);
        double trace = 0;
        for (int p = 0; p < n; p++)
            for (int q = 0; q <= p; q++) {
                double sum = 0;
                for (int k = 0; k < m; k++) sum += at(p, k) * at(q, k);
                gram[(size_t)p * n + q] = gram[(size_t)q * n + p] = sum;
            }
        for (int p = 0; p < n; p++) trace += gram[(size_t)p * n + p];
        for (int p = 0; p < n; p++) gram[(size_t)p * n + p] += DAMPING * trace / n;
        // Cholesky: gram = L L^T, L in the lower triangle.
        for (int p = 0; p < n; p++)
            for (int q = 0; q <= p; q++) {
                double sum = gram[(size_t)p * n + q];
                for (int k = 0; k < q; k++) sum -= gram[(size_t)p * n + k] * gram[(size_t)q * n + k];
                gram[(size_t)p * n + q] = p == q ? std::sqrt(sum) : sum / gram[(size_t)q * n + q];
            }
        // gram^-1 times each output's shares of the units (moreOutputs: that
        // output's gains over the units) or each unit's shares of the outputs
        // (that unit's gains over the outputs).
        std::vector<double> g((size_t)units * outputs), y(n);
        for (int k = 0; k < m; k++) {
            for (int p = 0; p < n; p++) {
                double sum = at(p, k);
                for (int q = 0; q < p; q++) sum -= gram[(size_t)p * n + q] * y[q];
                y[p] = sum / gram[(size_t)p * n + p];
            }
            for (int p = n - 1; p >= 0; p--) {
                double sum = y[p];
                for (int q = p + 1; q < n; q++) sum -= gram[(size_t)q * n + p] * y[q];
                y[p] = sum / gram[(size_t)p * n + p];
            }
            for (int p = 0; p < n; p++)
                g[moreOutputs ? (size_t)k * units + p : (size_t)p * units + k] = y[p];
        }
        gainBegin.assign(1, 0), gainUnit.clear(), gain.clear();
        for (int j = 0; j < outputs; j++) {
            for (int i = 0; i < units; i++)
                if (std::fabs(g[(size_t)j * units + i]) >= 1e-3) gainUnit.push_back(i), gain.push_back((float)g[(size_t)j * units + i]);
            gainBegin.push_back((int)gainUnit.size());
        }
    }
};

}  // namespace

const std::vector<uint32_t>& ResampledPicture(const ConsoleModel& model, int width, int rows, double upperShare) {
    const int height = 2 * rows;
    constexpr int CELLS = CONSOLE_ROWS * CONSOLE_COLUMNS;
    // Pictures are RGB floats, row-major. Whole rows of half cells are only
    // ever scaled and added (down); the work across is on console rows.
    struct Resampler {
        int width = 0, height = 0;
        double upperShare = 0;
        ResampleAxis across, down;
        std::vector<float> cells;    // the console cells' colours, 50 x 80
        std::vector<float> rowsWide; // 50 x width: the cells averaged across; then the corrections across
        std::vector<float> area;     // height x width: the area average
        std::vector<float> picture;  // height x width: corrected
        std::vector<float> error;    // 50 x 80: what each cell's mean lacks
        std::vector<uint32_t> out;
    };
    static thread_local Resampler r;
    if (r.width != width || r.height != height || r.upperShare != upperShare) {
        r.width = width, r.height = height, r.upperShare = upperShare;
        std::vector<double> edges;
        for (int x = 0; x <= width; x++) edges.push_back((double)x * CONSOLE_COLUMNS / width);
        r.across.Make(CONSOLE_COLUMNS, edges);
        edges.clear();
        const double step = (double)CONSOLE_ROWS / rows;
        for (int y = 0; y < rows; y++) edges.push_back(y * step), edges.push_back((y + upperShare) * step);
        edges.push_back(CONSOLE_ROWS);
        r.down.Make(CONSOLE_ROWS, edges);
        r.cells.resize((size_t)CELLS * 3);
        r.rowsWide.resize((size_t)CONSOLE_ROWS * width * 3);
        r.area.resize((size_t)height * width * 3);
        r.picture.resize(r.area.size());
        r.error.resize(r.cells.size());
        r.out.resize((size_t)width * height);
    }
    const ResampleAxis &across = r.across, &down = r.down;
    const size_t wide = (size_t)width * 3;  // floats in a row of half cells
    ConsoleCellColours(model, r.cells);
    // Console rows (80 a row) onto rows of width outputs, through the taps of across.
    auto acrossRows = [&](const std::vector<float>& from, const std::vector<int>& tapBegin,
                          const std::vector<int>& tapUnit, const std::vector<float>& tapValue) {
        for (int i = 0; i < CONSOLE_ROWS; i++) {
            const float* in = &from[(size_t)i * CONSOLE_COLUMNS * 3];
            float* o = &r.rowsWide[(size_t)i * wide];
            for (int x = 0; x < width; x++) {
                float sum[3] = {0, 0, 0};
                for (int t = tapBegin[x]; t < tapBegin[x + 1]; t++) {
                    const float* c = in + tapUnit[t] * 3;
                    const float w = tapValue[t];
                    sum[0] += w * c[0], sum[1] += w * c[1], sum[2] += w * c[2];
                }
                o[3 * x] = sum[0], o[3 * x + 1] = sum[1], o[3 * x + 2] = sum[2];
            }
        }
    };
    // Row h of the picture plus the rows of rowsWide through the taps of down.
    auto downRows = [&](float* picture, const std::vector<int>& tapBegin, const std::vector<int>& tapUnit,
                        const std::vector<float>& tapValue) {
        for (int h = 0; h < height; h++) {
            float* o = picture + (size_t)h * wide;
            for (int t = tapBegin[h]; t < tapBegin[h + 1]; t++) {
                const float* in = &r.rowsWide[(size_t)tapUnit[t] * wide];
                const float w = tapValue[t];
                for (size_t q = 0; q < wide; q++) o[q] += w * in[q];
            }
        }
    };
    // The area average.
    acrossRows(r.cells, across.begin, across.unit, across.weight);
    std::fill(r.area.begin(), r.area.end(), 0.0f);
    downRows(r.area.data(), down.begin, down.unit, down.weight);
    r.picture = r.area;
    for (int pass = 0; pass < CORRECTIONS; pass++) {
        // Each cell's mean over the half cells as they are now (down, then
        // across), and what it lacks.
        std::fill(r.rowsWide.begin(), r.rowsWide.end(), 0.0f);
        for (int h = 0; h < height; h++) {
            const float* in = &r.picture[(size_t)h * wide];
            for (int t = down.begin[h]; t < down.begin[h + 1]; t++) {
                float* o = &r.rowsWide[(size_t)down.unit[t] * wide];
                const float w = down.share[t];
                for (size_t q = 0; q < wide; q++) o[q] += w * in[q];
            }
        }
        r.error = r.cells;
        for (int i = 0; i < CONSOLE_ROWS; i++) {
            const float* in = &r.rowsWide[(size_t)i * wide];
            float* e = &r.error[(size_t)i * CONSOLE_COLUMNS * 3];
            for (int x = 0; x < width; x++)
                for (int t = across.begin[x]; t < across.begin[x + 1]; t++) {
                    float* c = e + across.unit[t] * 3;
                    const float w = across.share[t];
                    c[0] -= w * in[3 * x], c[1] -= w * in[3 * x + 1], c[2] -= w * in[3 * x + 2];
                }
        }
        float worst = 0;
        for (const float e : r.error) worst = std::max(worst, std::fabs(e));
        if (worst < 0.5f) break;  // within rounding
        // The least change that makes it up (across, then down), within the
        // tint limit and the colours' range.
        acrossRows(r.error, across.gainBegin, across.gainUnit, across.gain);
        downRows(r.picture.data(), down.gainBegin, down.gainUnit, down.gain);
        for (size_t q = 0; q < r.picture.size(); q += 3) {
            float* p = &r.picture[q];
            const float* a = &r.area[q];
            const float d[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
            const float moved = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            const float scale = moved > RESAMPLE_TINT_LIMIT * RESAMPLE_TINT_LIMIT ? RESAMPLE_TINT_LIMIT / std::sqrt(moved) : 1.0f;
            for (int c = 0; c < 3; c++) p[c] = std::min(255.0f, std::max(0.0f, a[c] + scale * d[c]));
        }
    }
    for (size_t q = 0; q < r.out.size(); q++) {
        uint32_t rgb = 0;
        for (int c = 0; c < 3; c++) rgb = rgb << 8 | (uint32_t)(r.picture[q * 3 + c] + 0.5f);  // 0-255: rounded
        r.out[q] = rgb;
    }
    return r.out;
}

// The cells that cost fewer bytes than any other for the cell at: the one
// the terminal shows there (none), the one to its left (no colour change),
// that one last.
static int Hints(const TerminalFrame& frame, const TerminalCell* shown, size_t at, int x, TerminalCell hints[2]) {
    int count = 0;
    if (shown) hints[count++] = shown[at];
    if (x > 0) hints[count++] = frame.cells[at - 1];
    return count;
}

// ---- 24-bit blocks ----
//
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
// The blocks' parts are as xterm draws them with DejaVu Sans Mono in cells
// of 8 x 17 pixels (from a screenshot: the eighths end at the 16.3rd of the
// 17 pixel rows, whose last shows the background; the upper half covers 8.2
// rows), as nominal fractions of the cell at other heights.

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
        const bool xterm17 = cellHeight == 17;  // as measured, in pixels of 8 x 17
        const double upper = cellHeight >= 2 ? (double)(cellHeight / 2) / cellHeight : 0.5;
        auto set = [](double (&interval)[2], double a, double b) { interval[0] = a, interval[1] = b; };
        set(across[X_FULL], 0, 1), set(down[Y_FULL], 0, 1);
        static const double LEFT_ENDS[7] = {0.94, 2.02, 3.09, 4.17, 5.25, 6.33, 7.49};
        for (int k = 1; k <= 7; k++) set(across[X_LEFT_EIGHTHS + k - 1], 0, xterm17 ? LEFT_ENDS[k - 1] / 8 : k / 8.0);
        const double middle = xterm17 ? 4.1 / 8 : 0.5;
        set(across[X_QUADRANT_LEFT], 0, middle), set(across[X_QUADRANT_RIGHT], middle, 1);
        set(down[Y_UPPER_HALF], 0, xterm17 ? 8.22 / 17 : upper);
        static const int LOWER_KS[6] = {1, 2, 3, 5, 6, 7};
        static const double LOWER_TOPS[6] = {14.09, 12.06, 10.04, 6.04, 4.04, 2.04};
        static const double LOWER_BOTTOMS[6] = {16.25, 16.25, 16.27, 16.33, 16.36, 16.38};
        for (int e = 0; e < 6; e++)
            set(down[Y_LOWER_EIGHTHS + e], xterm17 ? LOWER_TOPS[e] / 17 : 1 - LOWER_KS[e] / 8.0,
                xterm17 ? LOWER_BOTTOMS[e] / 17 : 1);
        set(down[Y_QUADRANT_LOWER], xterm17 ? 8.04 / 17 : upper, xterm17 ? 16.3 / 17 : 1);
        set(down[Y_COLUMN], 0, xterm17 ? 16.47 / 17 : 1);
        int n = 0;
        shape[n++] = {223, 1, {X_FULL}, {Y_UPPER_HALF}, false};
        for (int e = 0; e < 6; e++) shape[n++] = {LowerEighthsGlyph(LOWER_KS[e]), 1, {X_FULL}, {Y_LOWER_EIGHTHS + e}, true};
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
// BLOCK_TINT_LIMIT, view.h).
constexpr int BLOCK_CORRECTIONS = 10;
}  // namespace

// Chooses the cells of a 24-bit resampled picture of width x rows cells of
// cellHeight pixels, each exact: a held frame comes out the same and sends
// nothing, and no cell takes a colour a little off to save bytes (along a
// row, such savings showed as shifts of colour).
//
// A cell of two colours where the console cells it covers have three (or
// an edge an eighth off) leaves their means a little off; as the resample
// does for half cells, a few corrections then move each cell's two colours
// toward what gives every console cell its own mean colour again over the
// cells' parts that cover it (each colour by the mean of the errors of the
// console cells its part covers, weighted by the share), at most
// BLOCK_TINT_LIMIT from the colour the cell had.
static void DirectBlocks(const ConsoleModel& model, int width, int rows, int cellHeight, TerminalCell* cells) {
    // What a cell's part covers of one console cell, as fractions of the
    // terminal cell: its foreground and all of it.
    struct Cover {
        int unit;  // console row * 80 + column
        float inked, all;
    };
    struct Tables {
        int width = 0, rows = 0, cellHeight = -1;
        std::unique_ptr<BlockGeometry> geometry;
        BlockAxis across, down;
        std::vector<float> colours;  // the console cells' colours, 50 x 80 RGB
        std::vector<float> unitArea; // each console cell's area in terminal cells
        std::vector<float> sums, errors;  // per console cell, RGB
        std::vector<float> ink, base;     // per cell: foreground and background RGB now, and as chosen
        std::vector<uint8_t> shape;       // per cell: its block
        std::vector<int> coverBegin;      // per cell: its covers [coverBegin[at], coverBegin[at + 1])
        std::vector<Cover> covers;
        std::vector<float> column;        // per interval down, per console column: the colour sum (one cell's)
    };
    static thread_local Tables t;
    const size_t cellCount = (size_t)width * rows;
    if (t.width != width || t.rows != rows || t.cellHeight != cellHeight) {
        t.width = width, t.rows = rows, t.cellHeight = cellHeight;
        t.geometry = std::make_unique<BlockGeometry>(cellHeight);
        t.across.Make(CONSOLE_COLUMNS, width, t.geometry->across, X_INTERVALS);
        t.down.Make(CONSOLE_ROWS, rows, t.geometry->down, Y_INTERVALS);
        t.colours.resize((size_t)CONSOLE_ROWS * CONSOLE_COLUMNS * 3);
        t.sums.resize(t.colours.size()), t.errors.resize(t.colours.size());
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
        t.coverBegin.resize(cellCount + 1);
        t.column.resize((size_t)Y_INTERVALS * t.across.most * 3);
    }
    const BlockGeometry& g = *t.geometry;
    ConsoleCellColours(model, t.colours);
    t.covers.clear();
    const int most = t.across.most;
    std::vector<float>& column = t.column;
    bool exact = true;  // every cell within one colour
    for (int y = 0; y < rows; y++)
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
            t.coverBegin[at] = (int)t.covers.size();
            const BlockShape& shape = g.shape[chosen];
            const float* wxAll = t.across.Weights(x, X_FULL, X_INTERVALS);
            const float* wyAll = t.down.Weights(y, Y_FULL, Y_INTERVALS);
            for (int i = 0; i < ni; i++)
                for (int k = 0; k < nk; k++) {
                    float inked = 0;
                    for (int p = 0; p < shape.parts; p++)
                        inked += t.across.Weights(x, shape.across[p], X_INTERVALS)[k] * t.down.Weights(y, shape.down[p], Y_INTERVALS)[i];
                    t.covers.push_back({(i0 + i) * CONSOLE_COLUMNS + k0 + k, inked, wxAll[k] * wyAll[i]});
                }
            for (int ch = 0; ch < 6; ch++) ink[ch] = std::min(255.0f, std::max(0.0f, ink[ch]));
        }
    t.coverBegin[cellCount] = (int)t.covers.size();
    std::copy(t.ink.begin(), t.ink.begin() + (long)cellCount * 6, t.base.begin());
    for (int pass = 0; pass < BLOCK_CORRECTIONS && !exact; pass++) {
        // Each console cell's mean as the cells show it now, and what it lacks.
        std::fill(t.sums.begin(), t.sums.end(), 0.0f);
        for (size_t at = 0; at < cellCount; at++) {
            const float* ink = &t.ink[at * 6];
            for (int c = t.coverBegin[at]; c < t.coverBegin[at + 1]; c++) {
                const Cover& cover = t.covers[(size_t)c];
                float* sum = &t.sums[(size_t)cover.unit * 3];
                const float rest = cover.all - cover.inked;
                for (int ch = 0; ch < 3; ch++) sum[ch] += cover.inked * ink[ch] + rest * ink[3 + ch];
            }
        }
        float worst = 0;
        for (size_t u = 0; u < t.unitArea.size(); u++)
            for (int ch = 0; ch < 3; ch++) {
                const float e = t.colours[u * 3 + ch] - t.sums[u * 3 + ch] / t.unitArea[u];
                t.errors[u * 3 + ch] = e;
                worst = std::max(worst, std::fabs(e));
            }
        if (worst < 0.5f) break;  // within rounding
        for (size_t at = 0; at < cellCount; at++) {
            float change[6] = {0, 0, 0, 0, 0, 0}, weight[2] = {0, 0};
            for (int c = t.coverBegin[at]; c < t.coverBegin[at + 1]; c++) {
                const Cover& cover = t.covers[(size_t)c];
                const float* e = &t.errors[(size_t)cover.unit * 3];
                const float w[2] = {cover.inked / t.unitArea[(size_t)cover.unit],
                                    (cover.all - cover.inked) / t.unitArea[(size_t)cover.unit]};
                for (int h = 0; h < 2; h++) {
                    weight[h] += w[h];
                    for (int ch = 0; ch < 3; ch++) change[3 * h + ch] += w[h] * e[ch];
                }
            }
            float* ink = &t.ink[at * 6];
            const float* base = &t.base[at * 6];
            for (int h = 0; h < 2; h++) {
                if (weight[h] <= 0) continue;
                float d[3], moved = 0;
                for (int ch = 0; ch < 3; ch++) {
                    d[ch] = ink[3 * h + ch] + change[3 * h + ch] / weight[h] - base[3 * h + ch];
                    moved += d[ch] * d[ch];
                }
                const float scale = moved > BLOCK_TINT_LIMIT * BLOCK_TINT_LIMIT ? BLOCK_TINT_LIMIT / std::sqrt(moved) : 1.0f;
                for (int ch = 0; ch < 3; ch++)
                    ink[3 * h + ch] = std::min(255.0f, std::max(0.0f, base[3 * h + ch] + scale * d[ch]));
            }
        }
    }
    for (size_t at = 0; at < cellCount; at++) {
        const float* ink = &t.ink[at * 6];
        uint32_t colours[2] = {0, 0};
        for (int h = 0; h < 2; h++)
            for (int ch = 0; ch < 3; ch++) colours[h] = colours[h] << 8 | (uint32_t)(ink[3 * h + ch] + 0.5f);
        cells[at] = CanonicalCell(g.shape[t.shape[at]].glyph, colours[0], colours[1], false);
    }
}

void ComposeTerminalFrame(const ConsoleModel& model, const TerminalLayout& layout, const TerminalColourSupport& colours,
                          bool literal, int columns, int rows, TerminalFrame& frame, const TerminalScreen* shown) {
    frame.title = model.title;
    // The cells' own key, kept only by a frame of half cells that sets it anew.
    const uint64_t chosenKey = frame.chosenKey;
    frame.chosenKey = 0;
    frame.texts.clear();
    frame.cursorVisible = false;
    frame.literal = literal;
    const TerminalRect& a = layout.area;
    frame.area = a;
    frame.cells.resize((size_t)a.width * a.height);
    switch (layout.kind) {
        case ViewKind::Cells: {
            frame.depth = colours.exactPalette ? ColourDepth::Sixteen : colours.depth;
            frame.darkBackgrounds = colours.darkBackgrounds && frame.depth == ColourDepth::Sixteen;
            for (int y = 0; y < a.height; y++)
                for (int x = 0; x < a.width; x++) {
                    const CHAR_INFO& cell = model.cells[layout.firstRow + y][x];
                    frame.cells[(size_t)y * a.width + x] = ConsoleCellLook(
                        (uint8_t)cell.Char.AsciiChar, cell.Attributes, frame.depth, literal, frame.darkBackgrounds);
                }
            const int cursorRow = model.cursor.Y - layout.firstRow;
            if (model.cursorVisible && cursorRow >= 0 && cursorRow < a.height) {
                frame.cursorVisible = true;
                frame.cursorX = a.x + model.cursor.X;
                frame.cursorY = a.y + cursorRow;
            }
            return;
        }
        case ViewKind::WideCells: {
            frame.depth = colours.exactPalette ? ColourDepth::Sixteen : colours.depth;
            frame.darkBackgrounds = colours.darkBackgrounds && frame.depth == ColourDepth::Sixteen;
            for (int y = 0; y < a.height; y++)
                for (int x = 0; x < CONSOLE_COLUMNS; x++) {
                    const CHAR_INFO& cell = model.cells[y][x];
                    WideCellLook((uint8_t)cell.Char.AsciiChar, cell.Attributes, frame.depth, literal,
                                 frame.darkBackgrounds, &frame.cells[(size_t)y * a.width + 2 * x]);
                }
            return;
        }
        case ViewKind::Half: {
            frame.depth = colours.depth;
            frame.darkBackgrounds = colours.darkBackgrounds && frame.depth == ColourDepth::Sixteen;
            // What the terminal shows there now, where it is the same picture's.
            const TerminalCell* shownCells =
                shown && shown->valid && shown->area == a && shown->depth == frame.depth && !shown->literal &&
                        shown->darkBackgrounds == frame.darkBackgrounds && shown->texts.empty() &&
                        shown->cells.size() == frame.cells.size()
                    ? shown->cells.data()
                    : nullptr;
            const bool exact = a.width == CONSOLE_COLUMNS && 2 * a.height == CONSOLE_ROWS;
            if (frame.depth == ColourDepth::Direct && !exact) {
                // 24-bit: each cell the block of two colours that comes
                // closest to the console cells it covers.
                DirectBlocks(model, a.width, a.height, layout.cellHeight, frame.cells.data());
                return;
            }
            // Half cells are console cells (each one's colour from a
            // distance), or the picture resampled onto them.
            const double upperShare = layout.cellHeight >= 2 ? (double)(layout.cellHeight / 2) / layout.cellHeight : 0.5;
            const std::vector<uint32_t>* picture = exact ? nullptr : &ResampledPicture(model, a.width, a.height, upperShare);
            auto halvesOfRow = [&](int y, uint32_t* upper, uint32_t* lower) {
                for (int x = 0; x < a.width; x++) {
                    if (exact) {
                        const CHAR_INFO& u = model.cells[2 * y][x];
                        const CHAR_INFO& l = model.cells[2 * y + 1][x];
                        upper[x] = CellRgb((uint8_t)u.Char.AsciiChar, u.Attributes);
                        lower[x] = CellRgb((uint8_t)l.Char.AsciiChar, l.Attributes);
                    } else {
                        upper[x] = (*picture)[(size_t)(2 * y) * a.width + x];
                        lower[x] = (*picture)[(size_t)(2 * y + 1) * a.width + x];
                    }
                }
            };
            const TerminalPalette& palette = colours.exactPalette ? ConsolePalette() : colours.palette;
            if (frame.depth == ColourDepth::Direct) {
                // 24-bit on the console's own grid: exact, but for a cell on
                // screen or to the left that looks the same (few bytes at
                // this size).
                CellMatcher& m = MatcherFor(frame.depth, palette, frame.darkBackgrounds);
                std::vector<uint32_t> upper((size_t)a.width), lower((size_t)a.width);
                for (int y = 0; y < a.height; y++) {
                    halvesOfRow(y, upper.data(), lower.data());
                    const size_t at = (size_t)y * a.width;
                    for (int x = 0; x < a.width; x++) {
                        TerminalCell hints[2];
                        const int count = Hints(frame, shownCells, at + x, x, hints);
                        frame.cells[at + x] = m.Best(upper[x], lower[x], hints, count);
                    }
                }
                return;
            }
            // 16 and 256 colours: a row's looks at a time, in bands of rows.
            const bool repeat = shown && shown->repeat;
            // What chose the cells besides the colours (FNV-1a over it).
            uint64_t key = 14695981039346656037ull;
            auto mix = [&key](uint64_t v) { key = (key ^ v) * 1099511628211ull; };
            for (const int v : {(int)frame.depth, (int)frame.darkBackgrounds, (int)exact, (int)repeat, a.x, a.y, a.width,
                                a.height, layout.cellHeight})
                mix((uint64_t)(uint32_t)v);
            for (const uint32_t rgb : palette.rgb) mix(rgb);
            const size_t halves = (size_t)2 * a.width * a.height;
            const bool known = chosenKey == key && frame.chosenFor.size() == halves;
            frame.chosenKey = key;
            frame.chosenFor.resize(halves);
            auto band = [&](int first, int end) {
                CellMatcher& m = MatcherFor(frame.depth, palette, frame.darkBackgrounds);
                // The colours in effect as the band starts: as the encoder left
                // them for the first, unknown for the others.
                uint32_t inEffect[2] = {UNKNOWN_COLOUR, UNKNOWN_COLOUR};
                if (first == 0 && shownCells) inEffect[0] = shown->foreground, inEffect[1] = shown->background;
                std::vector<uint32_t> upper((size_t)a.width), lower((size_t)a.width);
                for (int y = first; y < end; y++) {
                    halvesOfRow(y, upper.data(), lower.data());
                    const size_t at = (size_t)y * a.width;
                    uint32_t* chosenFor = &frame.chosenFor[2 * at];
                    const size_t bytes = sizeof(uint32_t) * (size_t)a.width;
                    if (known && shownCells && !memcmp(chosenFor, upper.data(), bytes) &&
                        !memcmp(chosenFor + a.width, lower.data(), bytes) &&
                        std::equal(&frame.cells[at], &frame.cells[at] + a.width, &shownCells[at])) {
                        // As it was, and on screen: kept. What the encoder
                        // leaves in effect is not known then.
                        inEffect[0] = inEffect[1] = UNKNOWN_COLOUR;
                        continue;
                    }
                    m.Row(upper.data(), lower.data(), a.width, shownCells ? &shownCells[at] : nullptr, repeat, inEffect,
                          &frame.cells[at]);
                    memcpy(chosenFor, upper.data(), bytes);
                    memcpy(chosenFor + a.width, lower.data(), bytes);
                }
            };
            RunBands((a.height + BAND_ROWS - 1) / BAND_ROWS,
                     [&](int i) { band(i * BAND_ROWS, std::min(a.height, (i + 1) * BAND_ROWS)); });
            return;
        }
        case ViewKind::TooSmall: {
            frame.depth = colours.depth;
            frame.darkBackgrounds = false;
            frame.cells.clear();
            char needed[160];
            snprintf(needed, sizeof needed, "It needs %d x %d; this one is %d x %d.", layout.neededColumns,
                     layout.neededRows, columns, rows);
            std::vector<std::string> lines;
            const int width = columns > 0 ? columns : 1;
            Wrap("The terminal is too small for Vorpaline.", width, lines);
            Wrap(needed, width, lines);
            Wrap("Make it larger: the show goes on meanwhile.", width, lines);
            const int shown = (int)lines.size() < rows ? (int)lines.size() : rows;
            const int top = (rows - shown) / 2;
            for (int i = 0; i < shown; i++)
                frame.texts.push_back({(columns - (int)lines[i].size()) / 2, top + i, lines[i]});
            return;
        }
    }
}

bool EncodeConsoleFrame(TerminalScreen& screen, const ConsoleModel& model, const TerminalView& view, bool text,
                        TerminalFrame& scratch, std::string& out) {
    const TerminalLayout layout = ChooseTerminalLayout(screen.columns, screen.rows, view.mode, text, model.cursor.Y,
                                                       screen.cellWidth, screen.cellHeight);
    ComposeTerminalFrame(model, layout, view.colours, view.literal, screen.columns, screen.rows, scratch, &screen);
    return EncodeTerminalFrame(screen, scratch, out);
}
