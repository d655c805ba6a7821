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

TerminalColourSupport ColourSupportOf(const char* term, const char* colourTerm, bool insideScreen) {
    TerminalColourSupport support;
    const std::string t = term ? term : "", c = colourTerm ? colourTerm : "";
    // GNU screen shows no 24-bit colours, whatever COLORTERM the terminal
    // outside it left in the environment.
    if (!insideScreen && (c == "truecolor" || c == "24bit" || t.find("direct") != std::string::npos))
        support.depth = ColourDepth::Direct;
    else if (t.find("256color") != std::string::npos)
        support.depth = ColourDepth::Indexed;
    support.darkBackgrounds = t == "linux" || t.compare(0, 6, "linux-") == 0;
    return support;
}

bool InsideScreen(const char* term, const char* sty, const char* tmux) {
    if (sty && *sty) return true;
    return !(tmux && *tmux) && term && strncmp(term, "screen", 6) == 0;
}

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
    for (int i = 0; i < CONSOLE_ROWS; i++)
        for (int k = 0; k < CONSOLE_COLUMNS; k++) {
            const CHAR_INFO& cell = model.cells[i][k];
            const uint32_t rgb = CellRgb((uint8_t)cell.Char.AsciiChar, cell.Attributes);
            float* c = &r.cells[((size_t)i * CONSOLE_COLUMNS + k) * 3];
            c[0] = (float)(rgb >> 16 & 255), c[1] = (float)(rgb >> 8 & 255), c[2] = (float)(rgb & 255);
        }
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

// How far (squared OKLab, both halves) the sum of a 24-bit run's offs may
// get: a quarter of what one cell may be off (colours.cpp), as a run of cells
// a little off all the same way shows as a shift of its colour.
static constexpr float RUN_NEARLY = 5e-5f;

// rgb plus a change per channel, kept in range.
static uint32_t AddRgb(uint32_t rgb, const int change[3]) {
    uint32_t out = 0;
    for (int c = 0; c < 3; c++) {
        const int v = (int)(rgb >> (16 - 8 * c) & 255) + change[c];
        out = out << 8 | (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return out;
}

// The colours a 24-bit half-mode cell shows in its upper and lower halves.
static void DirectHalves(const TerminalCell& cell, uint32_t halves[2]) {
    const uint32_t f = cell.foreground & 0xFFFFFF;
    const uint32_t b = cell.background < UNKNOWN_COLOUR ? cell.background & 0xFFFFFF : f;
    switch (cell.glyph) {
        case 223: halves[0] = f, halves[1] = b; return;
        case 176: case 177: halves[0] = halves[1] = BlendRgb(f, b, cell.glyph == 176 ? 1 : 2); return;
    }
    halves[0] = halves[1] = f;  // solid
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

// ---- 24-bit quadrants ----
//
// Where the picture is resampled, a terminal column often straddles a
// console column boundary in its middle (at 120 columns every other one): as
// a half block it can only mix the two. In 24-bit colour the picture is
// resampled at half-column resolution instead, four quadrants a cell, and
// each cell shows the split of its quadrants into two groups that loses
// least (each group in its mean): solid, the upper or left half block, a
// single quadrant, the diagonal. Where nothing gains on the upper half block
// it is that, as elsewhere (fewer glyph changes, and hints keep runs cheap).
// In xterm's 8 x 17 cells the mean error at 80 x 25 goes from 3.7 to 2.4 at
// 120 x 40 (what is left is mostly half cells straddling console rows), from
// 1.7 to 1.2 at 200 x 60; frames take fewer bytes, as exact quadrants repeat
// colours where the straddling half cells had each its own mix.

// The splits, as the quadrants in the foreground (bits: upper left, upper
// right, lower left, lower right); the upper half block first.
static constexpr int SPLITS = 8;
static constexpr uint8_t SPLIT_INKED[SPLITS] = {3, 15, 5, 9, 1, 2, 4, 8};
static constexpr uint16_t SPLIT_GLYPH[SPLITS] = {223, 219, 221, QUADRANT_DIAGONAL, QUADRANT_UPPER_LEFT,
                                                 QUADRANT_UPPER_RIGHT, QUADRANT_LOWER_LEFT, QUADRANT_LOWER_RIGHT};
// How much less squared RGB error (area-weighted, a quadrant's area a
// quarter of the cell's) a split must have than the upper half block to be
// shown instead: rounding aside, some gain.
static constexpr float SPLIT_GAIN = 3.0f;

// The cell of four quadrant colours: the best split, or (false) the upper
// half block, its halves' colours in halves.
static bool BestSplit(const uint32_t quadrant[4], double upperShare, TerminalCell& cell, uint32_t halves[2]) {
    if (quadrant[0] == quadrant[1] && quadrant[2] == quadrant[3]) {  // within a console column: the halves exact
        halves[0] = quadrant[0], halves[1] = quadrant[2];
        return false;
    }
    const float weight[4] = {(float)upperShare / 2, (float)upperShare / 2, (float)(1 - upperShare) / 2,
                             (float)(1 - upperShare) / 2};
    float c[4][3];
    for (int k = 0; k < 4; k++)
        for (int ch = 0; ch < 3; ch++) c[k][ch] = (float)(quadrant[k] >> (16 - 8 * ch) & 255);
    float bestError = 0;
    int best = 0;
    uint32_t bestColours[2] = {0, 0};  // inked, not
    for (int split = 0; split < SPLITS; split++) {
        float sum[2][3] = {{0, 0, 0}, {0, 0, 0}}, total[2] = {0, 0};
        for (int k = 0; k < 4; k++) {
            const int g = SPLIT_INKED[split] >> k & 1;
            total[g] += weight[k];
            for (int ch = 0; ch < 3; ch++) sum[g][ch] += weight[k] * c[k][ch];
        }
        uint32_t colours[2] = {0, 0};
        for (int g = 0; g < 2; g++)
            for (int ch = 0; ch < 3; ch++) {
                sum[g][ch] = total[g] > 0 ? sum[g][ch] / total[g] : 0;
                colours[1 - g] = colours[1 - g] << 8 | (uint32_t)(sum[g][ch] + 0.5f);
            }
        float error = 0;
        for (int k = 0; k < 4; k++) {
            const int g = SPLIT_INKED[split] >> k & 1;
            for (int ch = 0; ch < 3; ch++) error += weight[k] * (c[k][ch] - sum[g][ch]) * (c[k][ch] - sum[g][ch]);
        }
        if (split == 0) {
            halves[0] = colours[0], halves[1] = colours[1];
            bestError = error - SPLIT_GAIN;
        } else if (error < bestError) {
            bestError = error, best = split, bestColours[0] = colours[0], bestColours[1] = colours[1];
        }
    }
    if (best == 0) return false;
    cell = CanonicalCell(SPLIT_GLYPH[best], bestColours[0], bestColours[1], false);
    return true;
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
            CellMatcher& matcher = MatcherFor(frame.depth, colours.exactPalette ? ConsolePalette() : colours.palette,
                                              frame.darkBackgrounds);
            // What the terminal shows there now, where it is the same picture's.
            const TerminalCell* shownCells =
                shown && shown->valid && shown->area == a && shown->depth == frame.depth && !shown->literal &&
                        shown->darkBackgrounds == frame.darkBackgrounds && shown->texts.empty() &&
                        shown->cells.size() == frame.cells.size()
                    ? shown->cells.data()
                    : nullptr;
            const double upperShare = layout.cellHeight >= 2 ? (double)(layout.cellHeight / 2) / layout.cellHeight : 0.5;
            const bool direct = frame.depth == ColourDepth::Direct;
            const bool exact = a.width == CONSOLE_COLUMNS && 2 * a.height == CONSOLE_ROWS;
            if (exact || !direct) {
                // Half cells are console cells (each one's colour from a
                // distance), or the picture resampled; in 24-bit colour
                // exact (no colour of the cell to the left instead: few
                // bytes at this size), else a row's looks at a time.
                const std::vector<uint32_t>* picture =
                    exact ? nullptr : &ResampledPicture(model, a.width, a.height, upperShare);
                const TerminalPalette& palette = colours.exactPalette ? ConsolePalette() : colours.palette;
                const bool repeat = shown && shown->repeat;
                // What chose the cells besides the colours (FNV-1a over it).
                uint64_t key = 14695981039346656037ull;
                auto mix = [&key](uint64_t v) { key = (key ^ v) * 1099511628211ull; };
                for (const int v : {(int)frame.depth, (int)frame.darkBackgrounds, (int)exact, (int)repeat, a.x, a.y, a.width,
                                    a.height, layout.cellHeight})
                    mix((uint64_t)(uint32_t)v);
                for (const uint32_t rgb : palette.rgb) mix(rgb);
                const size_t halves = (size_t)2 * a.width * a.height;
                const bool known = !direct && chosenKey == key && frame.chosenFor.size() == halves;
                frame.chosenKey = key;
                frame.chosenFor.resize(direct ? 0 : halves);
                auto band = [&](int first, int end) {
                    CellMatcher& m = MatcherFor(frame.depth, palette, frame.darkBackgrounds);
                    // The colours in effect as the band starts: as the encoder left
                    // them for the first, unknown for the others.
                    uint32_t inEffect[2] = {UNKNOWN_COLOUR, UNKNOWN_COLOUR};
                    if (first == 0 && shownCells) inEffect[0] = shown->foreground, inEffect[1] = shown->background;
                    std::vector<uint32_t> upper((size_t)a.width), lower((size_t)a.width);
                    for (int y = first; y < end; y++) {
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
                        const size_t at = (size_t)y * a.width;
                        if (!direct) {
                            uint32_t* chosenFor = &frame.chosenFor[2 * at];
                            const size_t bytes = sizeof(uint32_t) * (size_t)a.width;
                            if (known && shownCells && !memcmp(chosenFor, upper.data(), bytes) &&
                                !memcmp(chosenFor + a.width, lower.data(), bytes) &&
                                std::equal(&frame.cells[at], &frame.cells[at] + a.width, &shownCells[at])) {
                                // As it was, and on screen: kept. What the
                                // encoder leaves in effect is not known then.
                                inEffect[0] = inEffect[1] = UNKNOWN_COLOUR;
                                continue;
                            }
                            m.Row(upper.data(), lower.data(), a.width, shownCells ? &shownCells[at] : nullptr, repeat,
                                  inEffect, &frame.cells[at]);
                            memcpy(chosenFor, upper.data(), bytes);
                            memcpy(chosenFor + a.width, lower.data(), bytes);
                            continue;
                        }
                        for (int x = 0; x < a.width; x++) {
                            TerminalCell hints[2];
                            const int count = Hints(frame, shownCells, at + x, x, hints);
                            frame.cells[at + x] = m.Best(upper[x], lower[x], hints, count);
                        }
                    }
                };
                if (direct) {
                    band(0, a.height);
                    return;
                }
                RunBands((a.height + BAND_ROWS - 1) / BAND_ROWS, [&](int i) {
                    band(i * BAND_ROWS, std::min(a.height, (i + 1) * BAND_ROWS));
                });
                return;
            }
            // 24-bit: quadrants, twice as many columns.
            const int across = 2 * a.width;
            const std::vector<uint32_t>& picture = ResampledPicture(model, across, a.height, upperShare);
            // In 24-bit colour a cell may keep a hint's look, a little off
            // its colours; along a run of such cells the offs add up, and a
            // run goes on only while their sum stays within RUN_NEARLY: so
            // cheap runs do not shift the picture's colours.
            for (int y = 0; y < a.height; y++) {
                int owed[2][3] = {{0, 0, 0}, {0, 0, 0}};  // the run's offs so far, per half
                for (int x = 0; x < a.width; x++) {
                    const size_t at = (size_t)y * a.width + x;
                    const size_t q = (size_t)(2 * y) * across + 2 * x;
                    const uint32_t quadrant[4] = {picture[q], picture[q + 1], picture[q + across], picture[q + across + 1]};
                    uint32_t halves[2] = {0, 0};
                    if (BestSplit(quadrant, upperShare, frame.cells[at], halves)) {
                        for (auto& half : owed)
                            for (int& c : half) c = 0;  // exact
                        continue;
                    }
                    const uint32_t upper = halves[0], lower = halves[1];
                    TerminalCell hints[2];
                    const int count = Hints(frame, shownCells, at, x, hints);
                    TerminalCell cell = matcher.Best(upper, lower, hints, count, x > 0 ? count - 1 : -1);
                    const TerminalCell exact = CanonicalCell(223, upper, lower, false);
                    uint32_t want[2] = {AddRgb(upper, owed[0]), AddRgb(lower, owed[1])};
                    // The cell on screen, where it looks the same, stays
                    // whatever the run: a held frame sends nothing.
                    const bool kept = shownCells && cell == shownCells[at];
                    if (!kept && !(cell == exact) && matcher.Error(cell, want[0], want[1]) > RUN_NEARLY) cell = exact;
                    if (cell == exact) want[0] = upper, want[1] = lower;
                    uint32_t shownRgb[2];
                    DirectHalves(cell, shownRgb);
                    for (int h = 0; h < 2; h++)
                        for (int c = 0; c < 3; c++) {
                            const int shift = 16 - 8 * c;
                            owed[h][c] = (int)(want[h] >> shift & 255) - (int)(shownRgb[h] >> shift & 255);
                        }
                    frame.cells[at] = cell;
                }
            }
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
