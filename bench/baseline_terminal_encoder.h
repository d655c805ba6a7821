// baseline_terminal_encoder.h - the terminal encoder as it was before the
// render modes: 80 x 50 glyph cells at the top left, every glyph literal, 16
// SGR colours or 24-bit RGB, chosen greedily cell by cell. The byte benchmark
// measures the present encoder against it; nothing else uses it.
#pragma once
#include <cstring>
#include <string>

#include "platform/console_colours.h"
#include "platform/core/console_model.h"
#include "platform/terminal/encoder.h"

namespace baseline {

constexpr uint8_t ANY_COLOUR = 16;

struct TerminalCell {
    uint8_t glyph, foreground, background;
};

struct TerminalScreen {
    int columns = CONSOLE_COLUMNS, rows = CONSOLE_ROWS;
    bool trueColour = false;
    bool synchronized = false;
    bool valid = false;
    TerminalCell cells[CONSOLE_ROWS][CONSOLE_COLUMNS] = {};
    int cursorX = -1, cursorY = -1;
    int foreground = -1, background = -1;
    bool cursorVisible = true;
    bool titleKnown = false;
    std::string title;
};


// A cell that shows one colour all over (a blank in its background, a full
// block or any glyph in its foreground where both colours are the same) is
// "solid": glyph 219 in that colour, drawn as whichever of a space or a full
// block needs no colour change.
inline TerminalCell LookOf(const CHAR_INFO& cell) {
    const uint8_t glyph = (uint8_t)cell.Char.AsciiChar;
    const uint8_t foreground = cell.Attributes & 15, background = (cell.Attributes >> 4) & 15;
    if (glyph == 0 || glyph == 32 || glyph == 255) return {219, background, ANY_COLOUR};
    if (glyph == 219 || foreground == background) return {219, foreground, ANY_COLOUR};
    return {glyph, foreground, background};
}

inline bool IsSolid(const TerminalCell& look) { return look.background == ANY_COLOUR; }

inline bool SameLook(const TerminalCell& a, const TerminalCell& b) {
    return a.glyph == b.glyph && a.foreground == b.foreground && a.background == b.background;
}

inline void AppendNumber(std::string& out, int n) {
    char digits[12];
    int count = 0;
    do digits[count++] = (char)('0' + n % 10);
    while ((n /= 10) > 0);
    while (count > 0) out += digits[--count];
}

// Console colours have blue in bit 0 and red in bit 2; SGR colours the other way round.
inline int AnsiColour(int console) { return ((console & 1) << 2) | (console & 2) | ((console & 4) >> 2); }

inline void AppendColour(std::string& out, int colour, bool background, bool trueColour) {
    if (trueColour) {
        const ConsoleRGB& rgb = CONSOLE_COLOURS[colour];
        out += background ? "48;2;" : "38;2;";
        AppendNumber(out, rgb.red);
        out += ';';
        AppendNumber(out, rgb.green);
        out += ';';
        AppendNumber(out, rgb.blue);
    } else {
        const int base = background ? (colour & 8 ? 100 : 40) : (colour & 8 ? 90 : 30);
        AppendNumber(out, base + AnsiColour(colour));
    }
}

// The bytes that draw a cell with the colours in effect, or null when they
// do not suit it.
inline const char* GlyphInEffect(const TerminalScreen& s, const TerminalCell& look) {
    if (IsSolid(look)) {
        if (s.background == look.foreground) return " ";
        if (s.foreground == look.foreground) return Cp437Utf8(219);
        return nullptr;
    }
    return look.foreground == s.foreground && look.background == s.background ? Cp437Utf8(look.glyph) : nullptr;
}

inline void SetColours(TerminalScreen& s, const TerminalCell& look, std::string& out) {
    const bool foreground = look.foreground != ANY_COLOUR && look.foreground != s.foreground;
    const bool background = look.background != ANY_COLOUR && look.background != s.background;
    if (!foreground && !background) return;
    out += "\x1b[";
    if (foreground) AppendColour(out, look.foreground, false, s.trueColour), s.foreground = look.foreground;
    if (foreground && background) out += ';';
    if (background) AppendColour(out, look.background, true, s.trueColour), s.background = look.background;
    out += 'm';
}

inline void PutCell(TerminalScreen& s, int x, int y, const TerminalCell& look, std::string& out) {
    if (const char* glyph = GlyphInEffect(s, look)) {
        out += glyph;
    } else if (IsSolid(look)) {
        SetColours(s, {32, ANY_COLOUR, look.foreground}, out);
        out += ' ';
    } else {
        SetColours(s, look, out);
        out += Cp437Utf8(look.glyph);
    }
    s.cells[y][x] = look;
    s.cursorX = x + 1;  // at the right edge this is the wrap-pending position
}

inline void MoveCursor(TerminalScreen& s, int x, int y, std::string& out) {
    if (s.cursorX == x && s.cursorY == y) return;
    std::string best = "\x1b[";
    if (x > 0 || y > 0) AppendNumber(best, y + 1);
    if (x > 0) best += ';', AppendNumber(best, x + 1);
    best += 'H';
    const bool known = s.cursorX >= 0 && s.cursorY >= 0;
    if (known && s.cursorY == y && x == 0 && best.size() > 1) best = "\r";
    if (known && s.cursorY == y - 1 && x == 0 && best.size() > 2) best = "\r\n";
    if (known && s.cursorY == y && s.cursorX < x && s.cursorX < s.columns) {
        std::string forward = "\x1b[";
        if (x - s.cursorX > 1) AppendNumber(forward, x - s.cursorX);
        forward += 'C';
        if (forward.size() < best.size()) best = forward;
    }
    out += best;
    s.cursorX = x, s.cursorY = y;
}

inline void SanitizedTitle(const std::string& title, std::string& out) {
    for (unsigned char c : title) {
        if (c < 0x20 || c == 0x7F) continue;
        out += c < 0x80 ? std::string(1, (char)c) : std::string(Cp437Utf8(c));
    }
}

inline void InvalidateTerminalScreen(TerminalScreen& screen) {
    screen.valid = false;
    screen.cursorX = screen.cursorY = -1;
    screen.foreground = screen.background = -1;
    screen.cursorVisible = true;
    screen.titleKnown = false;
}

inline void EncodeTerminalFrame(TerminalScreen& s, const ConsoleModel& model, std::string& out) {
    std::string body;
    if (!s.titleKnown || s.title != model.title) {
        body += "\x1b]2;";
        SanitizedTitle(model.title, body);
        body += '\a';
        s.title = model.title;
        s.titleKnown = true;
    }
    const int columns = s.columns < CONSOLE_COLUMNS ? s.columns : CONSOLE_COLUMNS;
    const int rows = s.rows < CONSOLE_ROWS ? s.rows : CONSOLE_ROWS;
    const bool repaint = !s.valid;
    bool drew = false;
    if (repaint) {
        if (s.cursorVisible) body += "\x1b[?25l", s.cursorVisible = false;
        body += "\x1b[0m\x1b[H\x1b[2J";
        s.cursorX = s.cursorY = 0;
        s.foreground = s.background = -1;
        s.valid = true;
        drew = true;
    }
    for (int y = 0; y < rows; y++) {
        int x = 0;
        while (x < columns) {
            const TerminalCell look = LookOf(model.cells[y][x]);
            if (!repaint && SameLook(look, s.cells[y][x])) {
                x++;
                continue;
            }
            if (s.cursorVisible) body += "\x1b[?25l", s.cursorVisible = false;
            drew = true;
            // Coming from the left on this row: rewriting the unchanged cells
            // between may be shorter than a cursor move.
            if (s.cursorY == y && s.cursorX >= 0 && s.cursorX < x) {
                std::string move;
                TerminalScreen probe;
                probe.columns = s.columns;
                probe.cursorX = s.cursorX, probe.cursorY = s.cursorY;
                MoveCursor(probe, x, y, move);
                std::string fill;
                bool fits = true;
                for (int g = s.cursorX; g < x && fits; g++) {
                    const char* glyph = GlyphInEffect(s, s.cells[y][g]);
                    fits = glyph && fill.size() + strlen(glyph) < move.size();
                    if (fits) fill += glyph;
                }
                if (fits) body += fill, s.cursorX = x;
            }
            MoveCursor(s, x, y, body);
            PutCell(s, x, y, look, body);
            x++;
        }
    }
    // The text cursor shows where the model has it, when it is visible and on screen.
    const bool wantCursor = model.cursorVisible && model.cursor.X < columns && model.cursor.Y < rows;
    if (wantCursor) {
        if (!s.cursorVisible || s.cursorX != model.cursor.X || s.cursorY != model.cursor.Y) {
            MoveCursor(s, model.cursor.X, model.cursor.Y, body);
            if (!s.cursorVisible) body += "\x1b[?25h", s.cursorVisible = true;
        }
    } else if (s.cursorVisible) {
        body += "\x1b[?25l";
        s.cursorVisible = false;
    }
    if (body.empty()) return;
    if (s.synchronized && drew) {
        out += "\x1b[?2026h";
        out += body;
        out += "\x1b[?2026l";
    } else {
        out += body;
    }
}

}  // namespace baseline
