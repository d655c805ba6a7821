// terminal_codec.cpp - frame encoder and key decoder of the terminal backend.
//
// The encoder compares each cell by what it looks like (a blank cell's
// foreground and a full block's background are never seen), writes the
// changed ones row by row, rewrites a short run of unchanged cells instead of
// moving the cursor when that is shorter, and emits only the colour codes
// that change. The decoder understands the usual xterm, VT220, Linux console
// and kitty keyboard protocol sequences.
#include "platform/terminal/terminal_codec.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>

#include "platform/console_colours.h"

// ---- code page 437 ----

static const uint16_t Cp437Unicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,
};

// Each entry is a zero-terminated string. Every code point in Cp437Unicode lies below 0x10000, so
// UTF-8 takes at most three bytes and four chars are enough. Glyph 219, U+2588, becomes E2 96 88.
struct Utf8Table {
    char text[256][4];
    Utf8Table() {
        for (int i = 0; i < 256; i++) {
            const unsigned c = Cp437Unicode[i];
            char* t = text[i];
            if (c < 0x80) {
                t[0] = (char)c, t[1] = 0;
            } else if (c < 0x800) {
                t[0] = (char)(0xC0 | (c >> 6)), t[1] = (char)(0x80 | (c & 0x3F)), t[2] = 0;
            } else {
                t[0] = (char)(0xE0 | (c >> 12)), t[1] = (char)(0x80 | ((c >> 6) & 0x3F)), t[2] = (char)(0x80 | (c & 0x3F)),
                t[3] = 0;
            }
        }
    }
};

const char* Cp437Utf8(uint8_t glyph) {
    // Built once, on the first call. The pointer handed out stays valid for the rest of the
    // program, so callers may keep it.
    static const Utf8Table table;
    return table.text[glyph];
}

// ---- encoder ----

// A cell that shows one colour all over (a blank in its background, a full
// block or any glyph in its foreground where both colours are the same) is
// "solid": glyph 219 in that colour, drawn as whichever of a space or a full
// block needs no colour change.
static TerminalCell LookOf(const CHAR_INFO& cell) {
    const uint8_t glyph = (uint8_t)cell.Char.AsciiChar;
    // The low four bits are the foreground and the next four the background: 0x1F is colour 15 on
    // colour 1.
    const uint8_t foreground = cell.Attributes & 15, background = (cell.Attributes >> 4) & 15;
    // A blank shows only its background, so that colour goes into the foreground field. A space on
    // blue and a blue full block then compare equal, and changing one into the other sends
    // nothing.
    if (glyph == 0 || glyph == 32 || glyph == 255) return {219, background, ANY_COLOUR};
    if (glyph == 219 || foreground == background) return {219, foreground, ANY_COLOUR};
    return {glyph, foreground, background};
}

// Real colours are 0 to 15, so a background of 16 can only come from the solid results of LookOf.
static bool IsSolid(const TerminalCell& look) { return look.background == ANY_COLOUR; }

// Comparing field by field is enough because both sides went through LookOf, which gives cells
// that look alike the same values.
static bool SameLook(const TerminalCell& a, const TerminalCell& b) {
    return a.glyph == b.glyph && a.foreground == b.foreground && a.background == b.background;
}

// n must not be negative. Digits come out lowest first and are then copied in reverse; the do loop
// runs at least once, so 0 gives "0".
static void AppendNumber(std::string& out, int n) {
    char digits[12];
    int count = 0;
    do digits[count++] = (char)('0' + n % 10);
    while ((n /= 10) > 0);
    while (count > 0) out += digits[--count];
}

// Console colours have blue in bit 0 and red in bit 2; SGR colours the other way round.
static int AnsiColour(int console) { return ((console & 1) << 2) | (console & 2) | ((console & 4) >> 2); }

static void AppendColour(std::string& out, int colour, bool background, bool trueColour) {
    if (trueColour) {
        // The colour indexes a table here, so it must be a real one, 0 to 15. SetColours filters
        // out ANY_COLOUR before calling.
        const ConsoleRGB& rgb = ConsoleColours[colour];
        out += background ? "48;2;" : "38;2;";
        AppendNumber(out, rgb.red);
        out += ';';
        AppendNumber(out, rgb.green);
        out += ';';
        AppendNumber(out, rgb.blue);
    } else {
        // Bit 3 picks the bright range and AnsiColour drops it. Console colour 9 has the low bits
        // 1, which become 4: 94 as a foreground, 104 as a background.
        const int base = background ? (colour & 8 ? 100 : 40) : (colour & 8 ? 90 : 30);
        AppendNumber(out, base + AnsiColour(colour));
    }
}

// The bytes that draw a cell with the colours in effect, or null when they
// do not suit it.
static const char* GlyphInEffect(const TerminalScreen& s, const TerminalCell& look) {
    if (IsSolid(look)) {
        // The space is tried first because it is one byte, where the full block is three in UTF-8.
        // With both colours unknown (-1) neither test can match, and the caller has to set a
        // colour.
        if (s.background == look.foreground) return " ";
        if (s.foreground == look.foreground) return Cp437Utf8(219);
        return nullptr;
    }
    return look.foreground == s.foreground && look.background == s.background ? Cp437Utf8(look.glyph) : nullptr;
}

static void SetColours(TerminalScreen& s, const TerminalCell& look, std::string& out) {
    // An unknown colour in effect, -1, differs from every real one, so it is set when first
    // needed. Both changes share one sequence: colours 12 on 1 give ESC [ 91;44 m with the 16 SGR
    // colours.
    const bool foreground = look.foreground != ANY_COLOUR && look.foreground != s.foreground;
    const bool background = look.background != ANY_COLOUR && look.background != s.background;
    if (!foreground && !background) return;
    out += "\x1b[";
    if (foreground) AppendColour(out, look.foreground, false, s.trueColour), s.foreground = look.foreground;
    if (foreground && background) out += ';';
    if (background) AppendColour(out, look.background, true, s.trueColour), s.background = look.background;
    out += 'm';
}

static void PutCell(TerminalScreen& s, int x, int y, const TerminalCell& look, std::string& out) {
    if (const char* glyph = GlyphInEffect(s, look)) {
        out += glyph;
    } else if (IsSolid(look)) {
        // Only the background is changed and a space drawn, so the foreground in effect survives
        // for the glyphs that follow. The 32 in this temporary look is not used for drawing.
        SetColours(s, {32, ANY_COLOUR, look.foreground}, out);
        out += ' ';
    } else {
        SetColours(s, look, out);
        out += Cp437Utf8(look.glyph);
    }
    // This record is what the next frame is compared with, so it must change together with the
    // bytes. cursorY needs no update, since MoveCursor has just put the cursor on this row.
    s.cells[y][x] = look;
    s.cursorX = x + 1;  // at the right edge this is the wrap-pending position
}

// Starts from the absolute move, which works from any position, and replaces it with a shorter
// form where the current position is known. The screen's cursor is updated to match.
static void MoveCursor(TerminalScreen& s, int x, int y, std::string& out) {
    if (s.cursorX == x && s.cursorY == y) return;
    std::string best = "\x1b[";
    // Parameters left out count as 1, so the top left corner is just ESC [ H and the start of the
    // fifth row is ESC [ 5 H.
    if (x > 0 || y > 0) AppendNumber(best, y + 1);
    if (x > 0) best += ';', AppendNumber(best, x + 1);
    best += 'H';
    const bool known = s.cursorX >= 0 && s.cursorY >= 0;
    if (known && s.cursorY == y && x == 0 && best.size() > 1) best = "\r";
    if (known && s.cursorY == y - 1 && x == 0 && best.size() > 2) best = "\r\n";
    // With the wrap pending, cursorX is one past the column the terminal's cursor is really in, so
    // a relative move would land wrong; hence the test against columns. From column 10 to 14 on
    // the top row, ESC [ 4 C takes 4 bytes where ESC [ 1;15 H takes 7.
    if (known && s.cursorY == y && s.cursorX < x && s.cursorX < s.columns) {
        std::string forward = "\x1b[";
        if (x - s.cursorX > 1) AppendNumber(forward, x - s.cursorX);
        forward += 'C';
        if (forward.size() < best.size()) best = forward;
    }
    out += best;
    s.cursorX = x, s.cursorY = y;
}

static void SanitizedTitle(const std::string& title, std::string& out) {
    for (unsigned char c : title) {
        // A control character such as BEL or ESC inside the title would end the title sequence
        // early and leave the rest to be taken as screen output.
        if (c < 0x20 || c == 0x7F) continue;
        out += c < 0x80 ? std::string(1, (char)c) : std::string(Cp437Utf8(c));
    }
}

// The cells are left as they are, since a screen that is not valid is repainted without looking at
// them. The cursor is assumed visible so that the repaint hides it explicitly. Size and colour
// settings are kept.
void InvalidateTerminalScreen(TerminalScreen& screen) {
    screen.valid = false;
    screen.cursorX = screen.cursorY = -1;
    screen.foreground = screen.background = -1;
    screen.cursorVisible = true;
    screen.titleKnown = false;
}

// The screen record is updated while the bytes are being built, so it is true only if all of them
// reach the terminal, in order. If some are lost, InvalidateTerminalScreen has to be called before
// the next frame.
void EncodeTerminalFrame(TerminalScreen& s, const ConsoleModel& model, std::string& out) {
    std::string body;
    if (!s.titleKnown || s.title != model.title) {
        body += "\x1b]2;";
        SanitizedTitle(model.title, body);
        body += '\a';
        s.title = model.title;
        s.titleKnown = true;
    }
    // A terminal larger than the console uses only its top left part; a smaller one shows the part
    // that fits.
    const int columns = s.columns < CONSOLE_COLUMNS ? s.columns : CONSOLE_COLUMNS;
    const int rows = s.rows < CONSOLE_ROWS ? s.rows : CONSOLE_ROWS;
    const bool repaint = !s.valid;
    bool drew = false;
    // Attributes are reset before the clear because many terminals erase with the background in
    // effect. After the reset the terminal's own default colours apply, which need not be any of
    // the 16, so both are marked unknown.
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
            // In a repaint the stored cells are stale, so the comparison is skipped and every cell
            // is written, blanks included. The flag was taken before valid was set above.
            if (!repaint && SameLook(look, s.cells[y][x])) {
                x++;
                continue;
            }
            // Hidden before the first changed cell, so the cursor is not seen running over the
            // screen. The flag makes this happen once a frame; the end of the function shows it
            // again where wanted.
            if (s.cursorVisible) body += "\x1b[?25l", s.cursorVisible = false;
            drew = true;
            // Coming from the left on this row: rewriting the unchanged cells
            // between may be shorter than a cursor move.
            if (s.cursorY == y && s.cursorX >= 0 && s.cursorX < x) {
                std::string move;
                // A scratch screen lets MoveCursor be measured without touching the real position.
                // It reads only the size and the cursor.
                TerminalScreen probe;
                probe.columns = s.columns;
                probe.cursorX = s.cursorX, probe.cursorY = s.cursorY;
                MoveCursor(probe, x, y, move);
                std::string fill;
                bool fits = true;
                for (int g = s.cursorX; g < x && fits; g++) {
                    // Every cell left of x on this row has already been compared or redrawn, so
                    // the stored looks are current. One that needs a colour change yields null and
                    // ends the attempt. Skipping three columns costs 4 bytes as a move: three
                    // ASCII glyphs fit in 3, while two full blocks, 6 bytes, lose to their move.
                    const char* glyph = GlyphInEffect(s, s.cells[y][g]);
                    fits = glyph && fill.size() + strlen(glyph) < move.size();
                    if (fits) fill += glyph;
                }
                // With the cursor now at x, the MoveCursor below adds nothing.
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
            // The move comes before the cursor is shown, so it does not flash at the place of the
            // last drawn cell.
            MoveCursor(s, model.cursor.X, model.cursor.Y, body);
            if (!s.cursorVisible) body += "\x1b[?25h", s.cursorVisible = true;
        }
    } else if (s.cursorVisible) {
        body += "\x1b[?25l";
        s.cursorVisible = false;
    }
    if (body.empty()) return;
    // Only frames that draw cells are wrapped; a change of title or cursor alone goes out bare.
    if (s.synchronized && drew) {
        out += "\x1b[?2026h";
        out += body;
        out += "\x1b[?2026l";
    } else {
        out += body;
    }
}

// ---- decoder ----

namespace {

constexpr DWORD SHIFT_PRESSED = 0x0010, LEFT_CTRL_PRESSED = 0x0008, LEFT_ALT_PRESSED = 0x0002;
constexpr WORD VK_CLEAR = 0x0C, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_NUMPAD0 = 0x60,
               VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
               VK_F13 = 0x7C;

struct Key {
    WORD code;
    char ascii;
    DWORD modifiers;
};

// The virtual key of a character on a US keyboard.
Key KeyOfCharacter(unsigned c) {
    // Upper and lower case share one virtual key and differ in character and SHIFT: 'a' and 'A'
    // both give code 65.
    if (c >= 'a' && c <= 'z') return {(WORD)(c - 'a' + 'A'), (char)c, 0};
    if (c >= 'A' && c <= 'Z') return {(WORD)c, (char)c, SHIFT_PRESSED};
    if (c >= '0' && c <= '9') return {(WORD)c, (char)c, 0};
    switch (c) {
        case ' ': return {VK_SPACE, ' ', 0};
        case '\r': case '\n': return {VK_RETURN, '\r', 0};
        case '\t': return {VK_TAB, '\t', 0};
        case 0x7F: case '\b': return {VK_BACK, '\b', 0};
        case 0x1B: return {VK_ESCAPE, 0x1B, 0};
    }
    static const char punctuation[] = "`~-_=+[{]}\\|;:'\",<.>/?";
    // Parallel to the characters above, entry for entry: ';' is at index 12 and gives 0xBA. An
    // addition must go into both at the same place.
    static const WORD punctuationKeys[] = {0xC0, 0xC0, 0xBD, 0xBD, 0xBB, 0xBB, 0xDB, 0xDB, 0xDD, 0xDD, 0xDC, 0xDC,
                                           0xBA, 0xBA, 0xDE, 0xDE, 0xBC, 0xBC, 0xBE, 0xBE, 0xBF, 0xBF};
    // Zero is excluded because strchr would find the string's terminator and return an index past
    // the last key.
    if (c < 0x80 && c != 0)
        if (const char* p = strchr(punctuation, (int)c)) return {punctuationKeys[p - punctuation], (char)c, 0};
    // The position is the digit under the character: '@' is at index 2, so it is SHIFT with '2'.
    static const char shiftedDigits[] = ")!@#$%^&*(";
    if (c < 0x80 && c != 0)
        if (const char* p = strchr(shiftedDigits, (int)c)) return {(WORD)('0' + (p - shiftedDigits)), (char)c, SHIFT_PRESSED};
    // Byte 3 becomes the key 'C' with Ctrl, and keeps 3 as its character.
    if (c >= 1 && c <= 26) return {(WORD)('A' + c - 1), (char)c, LEFT_CTRL_PRESSED};
    return {VK_UNKNOWN_KEY, c < 0x80 ? (char)c : '?', 0};
}

// The virtual key of a kitty keyboard protocol key number.
Key KeyOfKittyCode(unsigned code) {
    if (code < 0x80) return KeyOfCharacter(code);
    // Ten keypad digits in a row: 57404 is 5 past the first, so it gives VK_NUMPAD0 + 5 and the
    // character '5'.
    if (code >= 57399 && code <= 57408) return {(WORD)(VK_NUMPAD0 + code - 57399), (char)('0' + code - 57399), 0};
    if (code >= 57376 && code <= 57387) return {(WORD)(VK_F13 + code - 57376), 0, 0};
    switch (code) {
        case 57409: return {VK_DECIMAL, '.', 0};
        case 57410: return {VK_DIVIDE, '/', 0};
        case 57411: return {VK_MULTIPLY, '*', 0};
        case 57412: return {VK_SUBTRACT, '-', 0};
        case 57413: return {VK_ADD, '+', 0};
        case 57414: return {VK_RETURN, '\r', 0};
        case 57441: case 57447: return {VK_SHIFT, 0, 0};
        case 57442: case 57448: return {VK_CONTROL, 0, 0};
        case 57443: case 57449: return {VK_MENU, 0, 0};
    }
    return {VK_UNKNOWN_KEY, 0, 0};
}

// The key of "CSI number ~".
WORD KeyOfTilde(unsigned n) {
    // The numbering has gaps at 16, 22, 27 and 30, so each run has its own offset: 17 is F6, 23 is
    // F11, 25 is F13, 28 is F15 and 31 is F17.
    switch (n) {
        case 1: case 7: return VK_HOME;
        case 2: return VK_INSERT;
        case 3: return VK_DELETE;
        case 4: case 8: return VK_END;
        case 5: return VK_PRIOR;
        case 6: return VK_NEXT;
        case 11: case 12: case 13: case 14: case 15: return (WORD)(VK_F1 + n - 11);
        case 17: case 18: case 19: case 20: case 21: return (WORD)(VK_F1 + 5 + n - 17);
        case 23: case 24: return (WORD)(VK_F1 + 10 + n - 23);
        case 25: case 26: return (WORD)(VK_F13 + n - 25);
        case 28: case 29: return (WORD)(VK_F13 + 2 + n - 28);
        case 31: case 32: case 33: case 34: return (WORD)(VK_F13 + 4 + n - 31);
    }
    return VK_UNKNOWN_KEY;
}

// The key of "CSI 1 ; modifiers LETTER" and "SS3 LETTER"; 0 for no key.
WORD KeyOfLetter(char final) {
    switch (final) {
        case 'A': return VK_UP;
        case 'B': return VK_DOWN;
        case 'C': return VK_RIGHT;
        case 'D': return VK_LEFT;
        case 'H': return VK_HOME;
        case 'F': return VK_END;
        case 'E': return VK_CLEAR;
        case 'P': return VK_F1;
        case 'Q': return (WORD)(VK_F1 + 1);
        case 'R': return (WORD)(VK_F1 + 2);
        case 'S': return (WORD)(VK_F1 + 3);
        case 'Z': return VK_TAB;  // shift+TAB
        case 'M': return VK_RETURN;  // keypad ENTER in application mode
        // Zero makes both callers drop the sequence without an event, whereas an unlisted letter
        // still counts as a key press.
        case 'I': case 'O': return 0;  // focus reports
    }
    return VK_UNKNOWN_KEY;
}

DWORD ModifiersOf(unsigned field) {
    // The field is one more than the bit set: 6 means bits 5, SHIFT and Ctrl. A field of 0 is read
    // as no modifiers, and higher bits are ignored.
    const unsigned bits = field > 0 ? field - 1 : 0;
    DWORD state = 0;
    if (bits & 1) state |= SHIFT_PRESSED;
    if (bits & 2) state |= LEFT_ALT_PRESSED;
    if (bits & 4) state |= LEFT_CTRL_PRESSED;
    return state;
}

// Holds only references, so it must not outlive the DecodeTerminalInput call that makes it.
struct Decoding {
    KeyDecoder& decoder;
    std::vector<INPUT_RECORD>& events;
    TerminalReplies& replies;

    // kind: 1 press, 2 repeat, 3 release; reported: the terminal reports the release itself.
    void Emit(Key key, int kind, bool reported) {
        INPUT_RECORD record = {};
        record.EventType = KEY_EVENT;
        KEY_EVENT_RECORD& k = record.Event.KeyEvent;
        k.bKeyDown = kind != 3;
        k.wRepeatCount = 1;
        k.wVirtualKeyCode = key.code;
        k.uChar.AsciiChar = key.ascii;
        k.dwControlKeyState = key.modifiers;
        events.push_back(record);
        // No release is queued for a release itself, nor where the terminal will send one, or the
        // key would be released twice.
        if (kind == 3 || reported) return;
        // One release for each key code, however often it was pressed in this poll: "aaa" gives
        // three presses now and a single release at the next poll.
        for (const INPUT_RECORD& r : decoder.releases)
            if (r.Event.KeyEvent.wVirtualKeyCode == key.code) return;
        record.Event.KeyEvent.bKeyDown = FALSE;
        decoder.releases.push_back(record);
    }

    void EmitLegacy(Key key) { Emit(key, 1, false); }

    // A control sequence: parameter bytes, intermediate bytes, final byte.
    void ControlSequence(const std::string& parameters, const std::string& intermediates, char final) {
        // Replies to queries never become key events; those not recognised are dropped.
        if (!parameters.empty() && parameters[0] == '?') {
            if (final == 'c') replies.deviceAttributes = true;
            if (final == 'u') replies.kittyKeyboard = true;
            // The text before the state is six characters long, so "?2026;2" is read from offset 6
            // as state 2, which counts as supported. States such as 0 and 4 count as unsupported.
            if (final == 'y' && intermediates == "$" && parameters.compare(0, 6, "?2026;") == 0) {
                const int state = atoi(parameters.c_str() + 6);
                replies.synchronizedOutput = state == 1 || state == 2 || state == 3 ? 1 : 0;
            }
            return;
        }
        if (!parameters.empty() && (parameters[0] == '<' || parameters[0] == '>' || parameters[0] == '='))
            return;  // mouse reports, secondary device attributes
        if (!intermediates.empty()) return EmitLegacy({VK_UNKNOWN_KEY, 0, 0});
        // Fields separated by ';', sub-fields by ':'. Only the first two matter.
        unsigned number = 0, modifiers = 1, kind = 1;
        bool hasNumber = false, hasKind = false;
        int field = 0, sub = 0;
        unsigned value = 0;
        bool digits = false;
        // Ends a field. An empty one leaves the default alone, so a missing modifier stays 1
        // (none) and a missing kind stays a press. "97;5:3" gives key 97, modifiers 5 (Ctrl) and
        // kind 3, a release.
        auto store = [&]() {
            if (digits) {
                if (field == 0 && sub == 0) number = value, hasNumber = true;
                if (field == 1 && sub == 0) modifiers = value;
                if (field == 1 && sub == 1) kind = value, hasKind = true;
            }
            value = 0, digits = false;
        };
        for (char c : parameters) {
            if (c >= '0' && c <= '9') {
                // Digits stop counting once the value reaches a million, so a long run of them
                // cannot overflow.
                if (value < 1000000) value = value * 10 + (unsigned)(c - '0');
                digits = true;
            } else if (c == ':') {
                store(), sub++;
            } else if (c == ';') {
                store(), field++, sub = 0;
            }
        }
        // The last field has no separator after it to store it.
        store();
        if (kind < 1 || kind > 3) kind = 1;
        // A sequence that names its event kind comes from a terminal that reports releases, even
        // when the decoder's kitty flag is off.
        const bool reported = hasKind || decoder.kitty;
        Key key = {VK_UNKNOWN_KEY, 0, ModifiersOf(modifiers)};
        if (final == 'u') {
            const Key k = KeyOfKittyCode(hasNumber ? number : 0);
            // Only SHIFT is taken over from the key table; Ctrl and ALT come from the sequence's
            // own modifiers.
            key.code = k.code, key.ascii = k.ascii, key.modifiers |= k.modifiers & SHIFT_PRESSED;
            // As a kitty sequence these keys send no control byte, so the terminal driver raises
            // no signal by itself. Repeats and releases are ignored, and the key event is still
            // emitted below.
            if (kind == 1 && (key.modifiers & LEFT_CTRL_PRESSED)) {
                if (number == 'c') replies.signal = SIGINT;
                if (number == '\\') replies.signal = SIGQUIT;
                if (number == 'z') replies.signal = SIGTSTP;
            }
        } else if (final == '~') {
            if (number == 27 && field >= 2) {  // xterm modifyOtherKeys: CSI 27 ; modifiers ; key ~
                // The field parser keeps no third field, so the key is read again from after the
                // last ';'. In "27;5;13" it is 13, ENTER with Ctrl.
                const size_t last = parameters.rfind(';');
                const Key k = KeyOfCharacter((unsigned)atoi(parameters.c_str() + last + 1));
                key.code = k.code, key.ascii = k.ascii;
            } else if (number == 200 || number == 201) {
                // Only the markers vanish; the pasted text between them is decoded as ordinary key
                // presses.
                return;  // bracketed paste markers
            } else {
                key.code = KeyOfTilde(number);
            }
        } else {
            key.code = KeyOfLetter(final);
            if (key.code == 0) return;
        }
        Emit(key, (int)kind, reported);
    }

    // Decodes text from its start; returns how many bytes were used, or 0
    // when the text ends inside a sequence that may still be completed.
    size_t DecodeOne(const std::string& text, size_t at) {
        // The caller guarantees that at is inside the text. The length checks below return 0
        // before any byte past the end is read.
        const size_t left = text.size() - at;
        const unsigned char b = (unsigned char)text[at];
        if (b == 0x1B) {
            if (left < 2) return 0;
            const char c = text[at + 1];
            if (c == '[') {
                if (left < 3) return 0;
                // Tested before the general form, where the second '[' would pass for the final
                // byte and the letter after it would become a key of its own.
                if (text[at + 2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
                    if (left < 4) return 0;
                    const char f = text[at + 3];
                    EmitLegacy({f >= 'A' && f <= 'E' ? (WORD)(VK_F1 + f - 'A') : VK_UNKNOWN_KEY, 0, 0});
                    return 4;
                }
                size_t i = at + 2;
                std::string parameters, intermediates;
                while (i < text.size() && (unsigned char)text[i] >= 0x30 && (unsigned char)text[i] <= 0x3F)
                    parameters += text[i++];
                while (i < text.size() && (unsigned char)text[i] >= 0x20 && (unsigned char)text[i] <= 0x2F)
                    intermediates += text[i++];
                // No final byte yet: wait for more. Past 64 bytes it is given up as one unknown
                // key, so endless parameters cannot keep the input pending.
                if (i == text.size()) return i - at > 64 ? (EmitLegacy({VK_UNKNOWN_KEY, 0, 0}), i - at) : 0;
                const unsigned char final = (unsigned char)text[i];
                // The offending byte is not consumed, so an ESC that interrupts a sequence starts
                // the next one.
                if (final < 0x40 || final > 0x7E) {  // not a control sequence after all
                    EmitLegacy({VK_UNKNOWN_KEY, 0, 0});
                    return i - at;
                }
                ControlSequence(parameters, intermediates, (char)final);
                return i + 1 - at;
            }
            if (c == 'O') {
                if (left < 3) return 0;
                const WORD code = KeyOfLetter(text[at + 2]);
                if (code != 0) EmitLegacy({code, 0, 0});
                return 3;
            }
            if (c == 0x1B) {
                // Only the first ESC is used. The second may begin a sequence, so ESC ESC [ A
                // gives ESCAPE and then UP.
                EmitLegacy(KeyOfCharacter(0x1B));
                return 1;
            }
            // ALT with a key: the key.
            const size_t used = DecodeOne(text, at + 1);
            if (used > 0 && !events.empty()) events.back().Event.KeyEvent.dwControlKeyState |= LEFT_ALT_PRESSED;
            return used == 0 ? 0 : used + 1;
        }
        if (b >= 0x80) {  // a UTF-8 character: some key
            // The lead byte gives the length, so a character of several bytes makes one event. A
            // stray continuation byte, 0x80 to 0xBF, is taken alone.
            const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (left < length) return 0;
            EmitLegacy({VK_UNKNOWN_KEY, '?', 0});
            return length;
        }
        EmitLegacy(KeyOfCharacter(b));
        return 1;
    }

    // Decodes text; what ends unfinished stays pending. With force, an
    // unfinished sequence is taken as ESC (or some key) and what follows it.
    void Decode(std::string text, bool force) {
        // The text is a copy because callers pass decoder.pending itself, or a string made from
        // it, and it is overwritten at the end.
        size_t at = 0;
        while (at < text.size()) {
            const size_t used = DecodeOne(text, at);
            if (used > 0) {
                at += used;
                continue;
            }
            if (!force) break;
            // Only the ESC is used up; what follows is decoded afresh. A forced ESC [ gives ESCAPE
            // and then the '[' key.
            EmitLegacy(text[at] == 0x1B ? KeyOfCharacter(0x1B) : Key{VK_UNKNOWN_KEY, '?', 0});
            at += text[at] == 0x1B ? 1 : text.size() - at;  // a cut UTF-8 character goes whole
        }
        decoder.pending.assign(text, at, std::string::npos);
    }
};

}  // namespace

void DecodeTerminalInput(KeyDecoder& decoder, const char* bytes, size_t length, DWORD now,
                         std::vector<INPUT_RECORD>& events, TerminalReplies& replies) {
    // Releases go first, so a key pressed again in this poll is up before it goes down. The list
    // must be empty before decoding, as Emit searches it for keys already queued.
    events.insert(events.end(), decoder.releases.begin(), decoder.releases.end());
    decoder.releases.clear();
    Decoding decoding{decoder, events, replies};
    const bool hadPending = !decoder.pending.empty();
    // The unsigned difference holds when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms, past
    // the 30 allowed.
    if (hadPending && (DWORD)(now - decoder.pendingSince) >= ESCAPE_GRACE_MS) {
        // Nothing completed the sequence in time: a lone ESC after all.
        decoding.Decode(decoder.pending, true);
    }
    // A poll without input still matters, for it delivers the releases and the timeout above.
    if (length == 0) return;
    const bool wasPending = !decoder.pending.empty();
    decoding.Decode(decoder.pending + std::string(bytes, length), false);
    // A sequence that grows over several reads keeps the time of its first bytes, so its wait is
    // not extended by each new piece.
    if (!wasPending && !decoder.pending.empty()) decoder.pendingSince = now;
}
