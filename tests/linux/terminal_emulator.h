// terminal_emulator.h - a real terminal emulator (libvterm) for tests: it
// takes the bytes the terminal backend sends and shows what a terminal would.
#pragma once
#include <vterm.h>

#include <cstdint>
#include <string>

#include "platform/console_colours.h"

// The RGB of xterm's 256-colour entries 16-255: a 6 x 6 x 6 cube of levels
// 0, 95, 135, 175, 215, 255, then 24 greys 8, 18, ..., 238.
inline uint32_t XtermRgb(int index) {
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
        const uint32_t v = (uint32_t)(8 + 10 * (index - 232));
        return v << 16 | v << 8 | v;
    }
    const int i = index - 16;
    return (uint32_t)levels[i / 36] << 16 | (uint32_t)levels[i / 6 % 6] << 8 | (uint32_t)levels[i % 6];
}

inline uint32_t ConsolePacked(int console) {
    const ConsoleRGB& c = CONSOLE_COLOURS[console];
    return (uint32_t)c.red << 16 | (uint32_t)c.green << 8 | c.blue;
}

// SGR colour numbers have red in bit 0 and blue in bit 2; console colours the other way round.
inline int ConsoleOfAnsi(int ansi) { return (ansi & 8) | ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); }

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
        vterm_screen_reset(screen_, 1);
        Feed("\x1b[?7l");  // autowrap off, as the terminal backend sets it
    }
    ~EmulatedTerminal() { vterm_free(vt_); }
    EmulatedTerminal(const EmulatedTerminal&) = delete;
    EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

    void Feed(const std::string& bytes) {
        if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
    }
    void Resize(int columns, int rows) { vterm_set_size(vt_, rows, columns); }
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

    // The text of row y, right-trimmed.
    std::string Row(int y) const {
        std::string text;
        for (int x = 0; x < Columns(); x++) {
            const uint32_t g = At(x, y).glyph;
            text += g < 0x80 ? (char)g : '?';
        }
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

private:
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
};
