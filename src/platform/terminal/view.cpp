// view.cpp - render modes: layout in the terminal and composing the frame.
#include "platform/terminal/view.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/pixels/cell_pixels.h"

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
                                    int cellHeight, ColourDepth depth) {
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
    if (depth != ColourDepth::Sixteen && columns >= CONSOLE_COLUMNS && rows >= CONSOLE_ROWS / 2 &&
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
    if (matchers.size() >= 4) matchers.erase(matchers.begin());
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

// The console's picture averaged by area onto width x rows terminal cells'
// halves, as RGB, row-major (2 * rows of width). upperShare: how much of
// the cell's height the upper half block covers (a font of an odd number of
// pixel rows rounds it down).
const std::vector<uint32_t>& ResampledPicture(const ConsoleModel& model, int width, int rows, double upperShare) {
    const int height = 2 * rows;
    struct Taps {
        std::vector<int> begin;  // per output: its first tap; one more at the end
        std::vector<int> source;
        std::vector<double> weight;
        // Output i averages source units [edges[i], edges[i + 1]).
        void Make(int from, const std::vector<double>& edges) {
            begin.assign(1, 0), source.clear(), weight.clear();
            for (size_t i = 0; i + 1 < edges.size(); i++) {
                const double x0 = edges[i], x1 = edges[i + 1] > edges[i] ? edges[i + 1] : edges[i] + 1e-9;
                for (int x = (int)x0; x < from && x < x1; x++) {
                    const double w = (std::min<double>(x + 1, x1) - std::max<double>(x, x0)) / (x1 - x0);
                    if (w > 0) source.push_back(x), weight.push_back(w);
                }
                begin.push_back((int)source.size());
            }
        }
    };
    struct Resampler {
        int width = 0, height = 0;
        double upperShare = 0;
        Taps across, down;
        std::vector<uint8_t> rgb;
        std::vector<double> rows;  // the picture's rows, averaged across
        std::vector<uint32_t> out;
    };
    static thread_local Resampler r;
    const int pictureWidth = PictureWidth(1), pictureHeight = PictureHeight(1);
    if (r.width != width || r.height != height || r.upperShare != upperShare) {
        r.width = width, r.height = height, r.upperShare = upperShare;
        std::vector<double> edges;
        for (int x = 0; x <= width; x++) edges.push_back((double)x * pictureWidth / width);
        r.across.Make(pictureWidth, edges);
        edges.clear();
        const double step = (double)pictureHeight / rows;
        for (int y = 0; y < rows; y++) edges.push_back(y * step), edges.push_back((y + upperShare) * step);
        edges.push_back(pictureHeight);
        r.down.Make(pictureHeight, edges);
        r.rgb.resize((size_t)pictureWidth * pictureHeight * 3);
        r.rows.resize((size_t)pictureHeight * width * 3);
        r.out.resize((size_t)width * height);
    }
    DrawCellsRgb(model.cells, 1, r.rgb.data());
    for (int y = 0; y < pictureHeight; y++) {
        const uint8_t* in = &r.rgb[(size_t)y * pictureWidth * 3];
        double* row = &r.rows[(size_t)y * width * 3];
        for (int x = 0; x < width; x++) {
            double sum[3] = {0, 0, 0};
            for (int t = r.across.begin[x]; t < r.across.begin[x + 1]; t++) {
                const uint8_t* p = in + r.across.source[t] * 3;
                const double w = r.across.weight[t];
                sum[0] += w * p[0], sum[1] += w * p[1], sum[2] += w * p[2];
            }
            row[3 * x] = sum[0], row[3 * x + 1] = sum[1], row[3 * x + 2] = sum[2];
        }
    }
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            double sum[3] = {0, 0, 0};
            for (int t = r.down.begin[y]; t < r.down.begin[y + 1]; t++) {
                const double* p = &r.rows[((size_t)r.down.source[t] * width + x) * 3];
                const double w = r.down.weight[t];
                sum[0] += w * p[0], sum[1] += w * p[1], sum[2] += w * p[2];
            }
            uint32_t rgb = 0;
            for (int c = 0; c < 3; c++) {
                const int v = (int)std::lround(sum[c]);
                rgb = rgb << 8 | (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v);
            }
            r.out[(size_t)y * width + x] = rgb;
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

void ComposeTerminalFrame(const ConsoleModel& model, const TerminalLayout& layout, const TerminalColourSupport& colours,
                          bool literal, int columns, int rows, TerminalFrame& frame, const TerminalScreen* shown) {
    frame.title = model.title;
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
            if (a.width == CONSOLE_COLUMNS && 2 * a.height == CONSOLE_ROWS) {
                // Half cells are console cells: each one's colour from a
                // distance (no colour of the cell to the left instead: few
                // bytes at this size, and the colours exact).
                for (int y = 0; y < a.height; y++)
                    for (int x = 0; x < a.width; x++) {
                        const CHAR_INFO& upper = model.cells[2 * y][x];
                        const CHAR_INFO& lower = model.cells[2 * y + 1][x];
                        const size_t at = (size_t)y * a.width + x;
                        TerminalCell hints[2];
                        const int count = Hints(frame, shownCells, at, x, hints);
                        frame.cells[at] = matcher.Best(CellRgb((uint8_t)upper.Char.AsciiChar, upper.Attributes),
                                                       CellRgb((uint8_t)lower.Char.AsciiChar, lower.Attributes), hints,
                                                       count);
                    }
                return;
            }
            const std::vector<uint32_t>& halves = ResampledPicture(model, a.width, a.height, upperShare);
            for (int y = 0; y < a.height; y++)
                for (int x = 0; x < a.width; x++) {
                    const size_t at = (size_t)y * a.width + x;
                    TerminalCell hints[2];
                    const int count = Hints(frame, shownCells, at, x, hints);
                    frame.cells[at] = matcher.Best(halves[(size_t)(2 * y) * a.width + x],
                                                   halves[(size_t)(2 * y + 1) * a.width + x], hints, count,
                                                   x > 0 ? count - 1 : -1);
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
    const ColourDepth depth = view.colours.exactPalette ? ColourDepth::Sixteen : view.colours.depth;
    const TerminalLayout layout = ChooseTerminalLayout(screen.columns, screen.rows, view.mode, text, model.cursor.Y,
                                                       screen.cellWidth, screen.cellHeight, depth);
    ComposeTerminalFrame(model, layout, view.colours, view.literal, screen.columns, screen.rows, scratch, &screen);
    return EncodeTerminalFrame(screen, scratch, out);
}
