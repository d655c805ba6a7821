// terminal_emulator.h - a real terminal emulator (libvterm) for tests: it
// takes the bytes the terminal backend sends and shows what a terminal would.
#pragma once
#include <vterm.h>

#include <cstdint>
#include <string>
#include <utility>

#include "support/reference_colours.h"

// ---- what a cell looks like from a distance ----

// Quarters of a terminal cell that a glyph covers: blanks, the three shades
// (U+2591-2593) and the full block (U+2588); -1 for other glyphs.
inline int UnicodeQuarters(uint32_t unicode) {
    switch (unicode) {
        case ' ': return 0;
        case 0x2591: return 1;
        case 0x2592: return 2;
        case 0x2593: return 3;
        case 0x2588: return 4;
    }
    return -1;
}

// The same for a console glyph (code page 437: 176-178 the shades, 219 the
// full block; 0, 32 and 255 blank).
inline int ConsoleQuarters(uint8_t glyph) {
    switch (glyph) {
        case 0: case 32: case 255: return 0;
        case 176: return 1;
        case 177: return 2;
        case 178: return 3;
        case 219: return 4;
    }
    return -1;
}

// Foreground over background, q quarters of the cell foreground, rounded.
inline uint32_t BlendQuarters(uint32_t f, uint32_t b, int q) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const int v = ((int)((f >> shift) & 255) * q + (int)((b >> shift) & 255) * (4 - q) + 2) / 4;
        out |= (uint32_t)v << shift;
    }
    return out;
}

// Squared RGB distance.
inline uint32_t RgbDistanceSquared(uint32_t a, uint32_t b) {
    uint32_t sum = 0;
    for (int shift : {16, 8, 0}) {
        const int d = (int)((a >> shift) & 255) - (int)((b >> shift) & 255);
        sum += (uint32_t)(d * d);
    }
    return sum;
}

// The Unicode of a UTF-8 sequence of up to three bytes.
inline uint32_t Utf8Unicode(const char* utf8) {
    const unsigned char* s = (const unsigned char*)utf8;
    if (s[0] < 0x80) return s[0];
    if (s[0] < 0xE0) return (uint32_t)(s[0] & 0x1F) << 6 | (s[1] & 0x3F);
    return (uint32_t)(s[0] & 0x0F) << 12 | (uint32_t)(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
}

class EmulatedTerminal {
public:
    struct Cell {
        uint32_t glyph;        // Unicode; ' ' for an empty cell
        bool defaultColours;   // never drawn since the last clear
        int foregroundIndex, backgroundIndex;  // the palette entry, or -1 for RGB
        uint32_t foreground, background;       // RGB: entries 0-15 as the console colours (the terminal's theme
                                               // set to them), 16-255 as xterm's
    };

    EmulatedTerminal(int columns, int rows) : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        static const VTermScreenCallbacks CALLBACKS = {nullptr, nullptr, nullptr, SetProperty,
                                                       nullptr, nullptr, nullptr, nullptr};
        vterm_screen_set_callbacks(screen_, &CALLBACKS, this);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
        Feed("\x1b[?7l");  // autowrap off, as the terminal backend sets it
    }
    ~EmulatedTerminal() { vterm_free(vt_); }
    EmulatedTerminal(const EmulatedTerminal&) = delete;
    EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

    // Takes bytes as a terminal reads them; a sequence may be split across calls.
    void Feed(const std::string& bytes) {
        pending_ += bytes;
        size_t at = 0;
        while (at < pending_.size()) {
            const size_t end = SequenceEnd(pending_, at);
            if (end == std::string::npos) break;  // the rest comes with the next bytes
            Watch(pending_, at, end);
            // Application program commands (kitty's images among them), privacy
            // messages and SOS strings mean nothing to a text terminal; this
            // libvterm would print them.
            const bool ignored = pending_[at] == 0x1b && end - at > 1 && std::string("_^X").find(pending_[at + 1]) != std::string::npos;
            if (!ignored) vterm_input_write(vt_, pending_.data() + at, end - at);
            at = end;
        }
        pending_.erase(0, at);
    }
    void Resize(int columns, int rows) {
        vterm_set_size(vt_, rows, columns);
        atRightEdge_ = false;
    }
    int Columns() const {
        int rows, columns;
        vterm_get_size(vt_, &rows, &columns);
        return columns;
    }
    int Rows() const {
        int rows, columns;
        vterm_get_size(vt_, &rows, &columns);
        return rows;
    }

    Cell At(int x, int y) const {
        VTermScreenCell c;
        vterm_screen_get_cell(screen_, VTermPos{y, x}, &c);
        Cell cell;
        cell.glyph = c.chars[0] ? c.chars[0] : ' ';
        cell.defaultColours = VTERM_COLOR_IS_DEFAULT_FG(&c.fg) && VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
        Resolve(c.fg, cell.foregroundIndex, cell.foreground);
        Resolve(c.bg, cell.backgroundIndex, cell.background);
        if (c.attrs.reverse) {
            std::swap(cell.foreground, cell.background);
            std::swap(cell.foregroundIndex, cell.backgroundIndex);
        }
        return cell;
    }

    void Cursor(int& x, int& y) const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        x = pos.col, y = pos.row;
    }
    bool CursorVisible() const { return cursorVisible_; }
    const std::string& Title() const { return title_; }

    // The text of row y, right-trimmed.
    std::string Row(int y) const {
        std::string text;
        for (int x = 0; x < Columns(); x++) {
            const uint32_t g = At(x, y).glyph;
            text += g < 0x80 ? (char)g : '?';
        }
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    // After a glyph in the last column terminals disagree on where the
    // cursor is (on that column, or past it with a wrap pending), so only a
    // move to an absolute column is sure. The sequences that relied on the
    // column there, and the first of them.
    int edgeAmbiguities = 0;
    std::string firstEdgeAmbiguity;
    int repeats = 0;  // REP sequences (CSI n b) taken

private:
    // Where the sequence, control or UTF-8 glyph starting at `at` ends; npos
    // when it is not complete yet.
    static size_t SequenceEnd(const std::string& s, size_t at) {
        const unsigned char c = (unsigned char)s[at];
        if (c == 0x1b) {
            if (at + 1 >= s.size()) return std::string::npos;
            const char kind = s[at + 1];
            if (kind == '[') {
                for (size_t i = at + 2; i < s.size(); i++)
                    if (s[i] >= 0x40 && s[i] <= 0x7e) return i + 1;
                return std::string::npos;
            }
            if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {  // strings to BEL or ST
                for (size_t i = at + 2; i < s.size(); i++) {
                    if (s[i] == '\a' && kind == ']') return i + 1;
                    if (s[i] == 0x1b && i + 1 < s.size()) return s[i + 1] == '\\' ? i + 2 : i;
                    if (s[i] == 0x1b) return std::string::npos;
                }
                return std::string::npos;
            }
            size_t i = at + 1;
            while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2f) i++;  // intermediates
            return i < s.size() ? i + 1 : std::string::npos;
        }
        if (c < 0xc0) return at + 1;
        const size_t length = c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        return at + length <= s.size() ? at + length : std::string::npos;
    }

    void Watch(const std::string& s, size_t at, size_t end) {
        const unsigned char c = (unsigned char)s[at];
        bool glyph = false, reliesOnColumn = false, absoluteColumn = false;
        if (c == 0x1b && end - at > 2 && s[at + 1] == '[') {
            const char final = s[end - 1];
            const std::string parameters = s.substr(at + 2, end - at - 3);
            const bool plain = parameters.empty() || (parameters[0] >= '0' && parameters[0] <= ';');
            if (plain) {
                repeats += final == 'b';
                absoluteColumn = std::string("HfG`EF").find(final) != std::string::npos;
                reliesOnColumn = std::string("CDab@PXK").find(final) != std::string::npos ||
                                 (final == 'J' && parameters != "2" && parameters != "3");
            }
        } else if (c == '\r') {
            absoluteColumn = true;
        } else if (c == '\b' || c == '\t') {
            reliesOnColumn = true;
        } else if (c >= 0x20 && c != 0x7f && c != 0x1b) {
            glyph = true;
        }
        if (atRightEdge_ && (glyph || reliesOnColumn)) {
            if (edgeAmbiguities++ == 0) firstEdgeAmbiguity = s.substr(at, end - at);
        }
        if (absoluteColumn) atRightEdge_ = false;
        if (glyph) {
            int x, y;
            Cursor(x, y);
            if (x == Columns() - 1) atRightEdge_ = true;
        }
    }

    static int SetProperty(VTermProp property, VTermValue* value, void* user) {
        EmulatedTerminal* self = (EmulatedTerminal*)user;
        if (property == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean != 0;
        if (property == VTERM_PROP_TITLE) self->title_ = value->string ? value->string : "";
        return 1;
    }

    static void Resolve(const VTermColor& colour, int& index, uint32_t& rgb) {
        if (VTERM_COLOR_IS_INDEXED(&colour)) {
            index = colour.indexed.idx;
            rgb = index < 16 ? ConsolePacked(ConsoleOfAnsi(index)) : XtermRgb(index);
        } else {
            index = -1;
            rgb = (uint32_t)colour.rgb.red << 16 | (uint32_t)colour.rgb.green << 8 | colour.rgb.blue;
        }
    }

    VTerm* vt_;
    VTermScreen* screen_;
    std::string pending_;
    bool atRightEdge_ = false;
    bool cursorVisible_ = true;
    std::string title_;
};
