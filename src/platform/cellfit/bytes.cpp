// bytes.cpp - the escape sequences the encoder sends, and their lengths.
#include "platform/cellfit/bytes.h"

#include "platform/cellfit/numbers.h"

// Console colours have blue in bit 0 and red in bit 2; SGR colours the other way round.
static uint32_t AnsiColour(uint32_t console) { return ((console & 1) << 2) | (console & 2) | ((console & 4) >> 2); }

// Writes parameters alone, so the caller supplies "ESC [" and "m" and can join two colours in one
// sequence. SgrColourBytes counts the same branches; a change here needs the same change there.
void AppendSgrColour(std::string& out, uint32_t code, bool background, ColourDepth depth) {
    switch (depth) {
        case ColourDepth::Sixteen: {
            // Bit 3 of the code picks the bright range and the low three bits are reordered: code
            // 12 gives 90 + 1 = 91 as a foreground and 101 as a background.
            const uint32_t base = background ? (code & 8 ? 100 : 40) : (code & 8 ? 90 : 30);
            AppendNumber(out, base + AnsiColour(code & 7));
            return;
        }
        case ColourDepth::Indexed:
            out += background ? "48;5;" : "38;5;";
            AppendNumber(out, code);
            return;
        case ColourDepth::Direct:
            if (const int index = ExactIndexedCode(code); index >= 0) {  // the same colour, shorter
                out += background ? "48;5;" : "38;5;";
                AppendNumber(out, (uint32_t)index);
                return;
            }
            out += background ? "48;2;" : "38;2;";
            AppendNumber(out, (code >> 16) & 0xFF);
            out += ';';
            AppendNumber(out, (code >> 8) & 0xFF);
            out += ';';
            AppendNumber(out, code & 0xFF);
            return;
    }
}

int SgrColourBytes(uint32_t code, bool background, ColourDepth depth) {
    switch (depth) {
        // Bright backgrounds (100 to 107) are the sole three-digit parameters in 16 colours.
        case ColourDepth::Sixteen: return background && (code & 8) ? 3 : 2;
        case ColourDepth::Indexed: return 5 + Digits(code);
        case ColourDepth::Direct:
            if (const int index = ExactIndexedCode(code); index >= 0) return 5 + Digits((uint32_t)index);
            // Seven is the five-byte prefix plus two semicolons: 10, 100, 200 without an exact
            // index takes 7 + 2 + 3 + 3 = 15 bytes.
            return 7 + Digits((code >> 16) & 0xFF) + Digits((code >> 8) & 0xFF) + Digits(code & 0xFF);
    }
    return 0;
}

// ANY_COLOUR costs nothing because AppendColourChange never sends it.
PricedForm Price(const TerminalCell& form, ColourDepth depth) {
    return {form, GlyphBytes(form.glyph),
            form.foreground == ANY_COLOUR ? 0 : SgrColourBytes(form.foreground, false, depth),
            form.background == ANY_COLOUR ? 0 : SgrColourBytes(form.background, true, depth)};
}


int ColourChangeBytes(const TerminalCell& form, uint32_t foreground, uint32_t background, ColourDepth depth) {
    return (int)ColourBytes(Price(form, depth), foreground, background);
}

// foreground and background hold the colours in effect. Each is updated only when its parameter is
// sent, so a form that doesn't care about a colour leaves it in effect for later cells.
void AppendColourChange(std::string& out, const TerminalCell& form, uint32_t& foreground, uint32_t& background,
                        ColourDepth depth) {
    const bool f = form.foreground != ANY_COLOUR && form.foreground != foreground;
    const bool b = form.background != ANY_COLOUR && form.background != background;
    // Must return before the prefix is written: "ESC [ m" without parameters would reset all
    // attributes.
    if (!f && !b) return;
    out += "\x1b[";
    if (f) AppendSgrColour(out, form.foreground, false, depth), foreground = form.foreground;
    if (f && b) out += ';';
    if (b) AppendSgrColour(out, form.background, true, depth), background = form.background;
    out += 'm';
}

Move ShortestMove(int fromX, int fromY, int x, int y, int columns) {
    if (fromX == x && fromY == y) return {MoveKind::NONE, 0};
    // A distance of 1 is the default and is left out: 3 bytes for one column, 5 for twelve. n must
    // be at least 1.
    auto relative = [](int n) { return 3 + (n > 1 ? Digits(n) : 0); };
    // The absolute move is the starting candidate because it works from an unknown position.
    // Defaults are dropped: (0, 0) takes 3 bytes, (0, 4) 4, and (9, 0) 7, as "ESC [1;10H".
    Move best = {MoveKind::POSITION, 3 + (x > 0 || y > 0 ? Digits(y + 1) : 0) + (x > 0 ? 1 + Digits(x + 1) : 0)};
    auto consider = [&best](MoveKind kind, int bytes) {
        // Strictly less, so on a tie the kind considered earlier stays.
        if (bytes < best.bytes) best = {kind, bytes};
    };
    const bool known = fromX >= 0 && fromY >= 0;
    if (known && fromY == y) consider(MoveKind::RETURN, 1 + (x > 0 ? relative(x) : 0));
    if (known && fromY == y - 1) consider(MoveKind::RETURN_NEWLINE, 2 + (x > 0 ? relative(x) : 0));
    if (known && fromY == y && fromX < columns) consider(MoveKind::RELATIVE, relative(x > fromX ? x - fromX : fromX - x));
    if (known && fromY == y) consider(MoveKind::COLUMN, 3 + (x > 0 ? Digits(x + 1) : 0));
    // Stopping at three loses nothing: four columns back cost 4 bytes as backspaces and also as
    // "ESC [4D".
    if (known && fromY == y && fromX < columns && x < fromX && fromX - x <= 3) consider(MoveKind::BACKSPACES, fromX - x);
    return best;
}

int MoveBytes(int fromX, int fromY, int x, int y, int columns) {
    return ShortestMove(fromX, fromY, x, y, columns).bytes;
}

// Asks ShortestMove again for the kind, so what is written has to match the lengths counted there,
// default parameters left out included.
void AppendMove(std::string& out, int fromX, int fromY, int x, int y, int columns) {
    auto sequence = [&out](int n, bool number, char final) {
        out += "\x1b[";
        if (number) AppendNumber(out, n);
        out += final;
    };
    switch (ShortestMove(fromX, fromY, x, y, columns).kind) {
        case MoveKind::NONE: break;
        case MoveKind::POSITION:
            out += "\x1b[";
            if (x > 0 || y > 0) AppendNumber(out, y + 1);
            if (x > 0) out += ';', AppendNumber(out, x + 1);
            out += 'H';
            break;
        case MoveKind::RETURN:
        case MoveKind::RETURN_NEWLINE:
            out += fromY == y ? "\r" : "\r\n";
            // The carriage return has put the cursor in column 0, so x itself is the distance to
            // the right.
            if (x > 0) sequence(x, x > 1, 'C');
            break;
        case MoveKind::RELATIVE: {
            const int n = x > fromX ? x - fromX : fromX - x;
            sequence(n, n > 1, x > fromX ? 'C' : 'D');
            break;
        }
        // Terminal columns count from 1, and without a number the sequence means column 1.
        case MoveKind::COLUMN: sequence(x + 1, x > 0, 'G'); break;
        case MoveKind::BACKSPACES: out.append((size_t)(fromX - x), '\b'); break;
    }
}
