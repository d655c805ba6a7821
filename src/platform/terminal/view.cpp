// view.cpp - render modes: layout in the terminal and composing the frame.
#include "platform/terminal/view.h"

#include <cstdio>
#include <cstring>

TerminalColourSupport ColourSupportOf(const char* term, const char* colourTerm) {
    TerminalColourSupport support;
    const std::string t = term ? term : "", c = colourTerm ? colourTerm : "";
    if (c == "truecolor" || c == "24bit" || t.find("direct") != std::string::npos)
        support.depth = ColourDepth::Direct;
    else if (t.find("256color") != std::string::npos)
        support.depth = ColourDepth::Indexed;
    support.darkBackgrounds = t == "linux" || t.compare(0, 6, "linux-") == 0;
    return support;
}

static constexpr int HALF_ROWS = CONSOLE_ROWS / 2;
static constexpr int FEWEST_ROWS = HALF_ROWS - 1;  // half mode without the top and bottom console rows

TerminalLayout ChooseTerminalLayout(int columns, int rows, TerminalMode mode, bool text, int cursorRow) {
    TerminalLayout layout;
    const bool cells = mode == TerminalMode::Cells ||
                       (mode != TerminalMode::Half && columns >= CONSOLE_COLUMNS && rows >= CONSOLE_ROWS);
    layout.neededColumns = CONSOLE_COLUMNS;
    layout.neededRows = cells ? CONSOLE_ROWS : FEWEST_ROWS;
    if (columns < layout.neededColumns || rows < layout.neededRows) return layout;  // too small
    layout.kind = cells ? ViewKind::Cells : ViewKind::Half;
    const int height = cells ? CONSOLE_ROWS : (rows >= HALF_ROWS ? HALF_ROWS : FEWEST_ROWS);
    layout.area = {(columns - CONSOLE_COLUMNS) / 2, (rows - height) / 2, CONSOLE_COLUMNS, height};
    layout.firstRow = !cells && height == FEWEST_ROWS ? 1 : 0;
    if (text && !cells) {
        // The text as glyph cells, in the same place.
        layout.kind = ViewKind::Cells;
        int first = cursorRow - height + 1;
        if (first > CONSOLE_ROWS - height) first = CONSOLE_ROWS - height;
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
    const TerminalForms forms = FormsOf(cell, literal, false);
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

// Console cells' colours from a distance, as codes of one depth.
struct DistantColours {
    uint32_t code[5][256];  // [coverage in quarters][attribute]
    explicit DistantColours(ColourDepth depth) {
        for (int q = 0; q <= 4; q++)
            for (int a = 0; a < 256; a++)
                code[q][a] = NearestColourCode(BlendRgb(ConsoleRgb(a & 15), ConsoleRgb(a >> 4), q), depth);
    }
};

const DistantColours& DistantColoursOf(ColourDepth depth) {
    static const DistantColours sixteen(ColourDepth::Sixteen), indexed(ColourDepth::Indexed),
        direct(ColourDepth::Direct);
    return depth == ColourDepth::Sixteen ? sixteen : depth == ColourDepth::Indexed ? indexed : direct;
}

uint32_t DistantColour(const CHAR_INFO& cell, const DistantColours& table) {
    return table.code[GlyphQuarters((uint8_t)cell.Char.AsciiChar)][cell.Attributes & 0xFF];
}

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

}  // namespace

void ComposeTerminalFrame(const ConsoleModel& model, const TerminalLayout& layout, const TerminalColourSupport& colours,
                          bool literal, int columns, int rows, TerminalFrame& frame) {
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
        case ViewKind::Half: {
            frame.depth = colours.depth;
            frame.darkBackgrounds = colours.darkBackgrounds && frame.depth == ColourDepth::Sixteen;
            const DistantColours& table = DistantColoursOf(frame.depth);
            for (int y = 0; y < a.height; y++)
                for (int x = 0; x < a.width; x++) {
                    const CHAR_INFO& upper = model.cells[layout.firstRow + 2 * y][x];
                    const CHAR_INFO& lower = model.cells[layout.firstRow + 2 * y + 1][x];
                    uint32_t u = DistantColour(upper, table), l = DistantColour(lower, table);
                    if (frame.darkBackgrounds && u >= 8 && l >= 8) {
                        // One of the two must be dark: the one that loses least.
                        const uint32_t upperRgb = CellRgb((uint8_t)upper.Char.AsciiChar, upper.Attributes);
                        const uint32_t lowerRgb = CellRgb((uint8_t)lower.Char.AsciiChar, lower.Attributes);
                        const uint32_t darkUpper = NearestColourCode(upperRgb, ColourDepth::Sixteen, true);
                        const uint32_t darkLower = NearestColourCode(lowerRgb, ColourDepth::Sixteen, true);
                        if (RgbDistance(lowerRgb, ConsoleRgb((int)darkLower)) <= RgbDistance(upperRgb, ConsoleRgb((int)darkUpper)))
                            l = darkLower;
                        else
                            u = darkUpper;
                    }
                    frame.cells[(size_t)y * a.width + x] = CanonicalCell(223, u, l, false);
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
    const TerminalLayout layout = ChooseTerminalLayout(screen.columns, screen.rows, view.mode, text, model.cursor.Y);
    ComposeTerminalFrame(model, layout, view.colours, view.literal, screen.columns, screen.rows, scratch);
    return EncodeTerminalFrame(screen, scratch, out);
}
