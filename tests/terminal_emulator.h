// terminal_emulator.h - a real terminal emulator (libvterm) for tests: it
// takes the bytes the terminal backend sends and shows what a terminal would.
#pragma once
#include <vterm.h>

#include <cstdint>
#include <string>
#include <utility>

// ---- reference colours ----
// Written from their published definitions, not taken from the code under
// test, so that a wrong entry in the code's tables shows as a difference.

// The RGB of xterm's 256-colour entries 16-255 as xterm's 256colres.pl
// defines them: entry 16 + 36 r + 6 g + b of the 6 x 6 x 6 cube has levels
// 0 for a step of 0 and 55 + 40 x step otherwise; entry 232 + k of the grey
// ramp is 8 + 10 k on all three channels. (SGR 38;5;n and 48;5;n select
// them, ECMA-48 / ISO 8613-6.)
inline uint32_t XtermRgb(int index) {
    if (index >= 232) {
        const uint32_t v = (uint32_t)(8 + 10 * (index - 232));
        return v << 16 | v << 8 | v;
    }
    auto level = [](int step) { return (uint32_t)(step == 0 ? 0 : 55 + 40 * step); };
    const int i = index - 16;
    return level(i / 36) << 16 | level(i / 6 % 6) << 8 | level(i % 6);
}

// The console's 16 colours as the console documents them: black, the dark
// colours at 0x80 (light grey at 0xC0), the bright ones at 0xFF. Index =
// console colour number: bit 0 blue, bit 1 green, bit 2 red, bit 3 intensity.
inline uint32_t ConsolePacked(int console) {
    static const uint32_t CONSOLE_RGB[16] = {
        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
        0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
    };
    return CONSOLE_RGB[console & 15];
}

// SGR colour numbers 0-7 are black, red, green, yellow, blue, magenta, cyan,
// white: red and blue swapped against the console's numbering. The swap is
// its own inverse, so one table maps either way.
inline int ConsoleOfAnsi(int ansi) {
    static const int SWAPPED[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return (ansi & 8) | SWAPPED[ansi & 7];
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
