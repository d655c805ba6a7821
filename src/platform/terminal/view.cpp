// view.cpp - render modes: layout in the terminal and composing the frame.
#include "platform/terminal/view.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/cellfit/console_looks.h"
#include "platform/pixels/cell_pixels.h"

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

// The matcher of a depth and palette among those a thread keeps.
CellMatcher& MatcherFor(std::vector<std::unique_ptr<CellMatcher>>& matchers, ColourDepth depth,
                        const TerminalPalette& palette, bool darkBackgrounds) {
    for (auto& m : matchers)
        if (m->Depth() == depth && m->DarkBackgrounds() == darkBackgrounds &&
            (depth != ColourDepth::Sixteen || m->Palette() == palette))
            return *m;
    if (matchers.size() >= 8) matchers.erase(matchers.begin());  // more than any one run uses
    matchers.push_back(std::make_unique<CellMatcher>(depth, palette, darkBackgrounds));
    return *matchers.back();
}

}  // namespace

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
                          bool literal, int columns, int rows, TerminalViewState& state, const TerminalScreen* shown) {
    TerminalFrame& frame = state.frame;
    frame.title = model.title;
    // The cells' own key, kept only by a frame of half cells that sets it anew.
    const uint64_t chosenKey = state.chosenKey;
    state.chosenKey = 0;
    // Likewise the 24-bit blocks' memo.
    const uint64_t blocksGrid = state.blocksGrid;
    state.blocksGrid = 0;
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
                // closest to the console cells it covers; the same console
                // cells in the same grid give the same blocks (a frame sent
                // in turns, a frame held).
                const uint64_t grid = (uint64_t)a.width << 40 | (uint64_t)a.height << 20 | (uint64_t)layout.cellHeight;
                state.blocksGrid = grid;
                if (blocksGrid == grid && !memcmp(state.blocksFor.cells, model.cells, sizeof model.cells)) return;
                const bool spread = state.spread;
                DirectBlocks(state.blocks, model, a.width, a.height, layout.cellHeight, frame.cells.data(),
                             [spread](int count, const std::function<void(int, int)>& band) { RunBands(count, band, spread); },
                             BAND_THREADS);
                memcpy(state.blocksFor.cells, model.cells, sizeof model.cells);
                return;
            }
            // Half cells are console cells (each one's colour from a
            // distance), or the picture resampled onto them.
            const double upperShare = layout.cellHeight >= 2 ? (double)(layout.cellHeight / 2) / layout.cellHeight : 0.5;
            const std::vector<uint32_t>* picture = exact ? nullptr : &ResampledPicture(state.resampler, model, a.width, a.height, upperShare);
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
                CellMatcher& m = MatcherFor(state.matchers[0], frame.depth, palette, frame.darkBackgrounds);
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
            const bool known = chosenKey == key && state.chosenFor.size() == halves;
            state.chosenKey = key;
            state.chosenFor.resize(halves);
            auto band = [&](int first, int end, int thread) {
                CellMatcher& m = MatcherFor(state.matchers[thread], frame.depth, palette, frame.darkBackgrounds);
                // The colours in effect as the band starts: as the encoder left
                // them for the first, unknown for the others.
                uint32_t inEffect[2] = {UNKNOWN_COLOUR, UNKNOWN_COLOUR};
                if (first == 0 && shownCells) inEffect[0] = shown->foreground, inEffect[1] = shown->background;
                std::vector<uint32_t> upper((size_t)a.width), lower((size_t)a.width);
                for (int y = first; y < end; y++) {
                    halvesOfRow(y, upper.data(), lower.data());
                    const size_t at = (size_t)y * a.width;
                    uint32_t* chosenFor = &state.chosenFor[2 * at];
                    const size_t bytes = sizeof(uint32_t) * (size_t)a.width;
                    // A row whose colours are as they were, with its looks on
                    // screen, keeps them. (Cells are not kept one by one: a
                    // look chosen beside neighbours that have since changed,
                    // kept, showed as stray lit cells on black.)
                    if (known && shownCells && !memcmp(chosenFor, upper.data(), bytes) &&
                        !memcmp(chosenFor + a.width, lower.data(), bytes) &&
                        std::equal(&frame.cells[at], &frame.cells[at] + a.width, &shownCells[at])) {
                        // What the encoder leaves in effect is not known then.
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
                     [&](int i, int thread) { band(i * BAND_ROWS, std::min(a.height, (i + 1) * BAND_ROWS), thread); },
                     state.spread);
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

// Where composing and encoding a frame on one thread took longer than
// this, the next frames' work is spread over threads (the same frames and
// bytes either way): four fifths of a frame's time at 60 a second, the rest
// left for sending. Every SPREAD_RETRY frames spread, one is made on one
// thread again, to see whether it still needs the others.
static constexpr double SPREAD_AFTER_SECONDS = 0.013;
static constexpr int SPREAD_RETRY = 60;

bool EncodeConsoleFrame(TerminalScreen& screen, const ConsoleModel& model, const TerminalView& view, bool text,
                        TerminalViewState& state, std::string& out) {
    const TerminalLayout layout = ChooseTerminalLayout(screen.columns, screen.rows, view.mode, text, model.cursor.Y,
                                                       screen.cellWidth, screen.cellHeight);
    const auto started = std::chrono::steady_clock::now();
    state.spread = state.frameSeconds > SPREAD_AFTER_SECONDS && state.spreadFrames < SPREAD_RETRY;
    ComposeTerminalFrame(model, layout, view.colours, view.literal, screen.columns, screen.rows, state, &screen);
    const bool whole = EncodeTerminalFrame(screen, state.frame, out, state.spread);
    if (state.spread) {
        state.spreadFrames++;
    } else {
        state.frameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.spreadFrames = 0;
    }
    return whole;
}
