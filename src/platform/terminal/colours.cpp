// colours.cpp - colour codes, blends and SGR colour parameters.
#include "platform/terminal/colours.h"

#include "platform/console_colours.h"
#include "platform/pixels/font8x8.h"
#include "platform/terminal/numbers.h"

uint32_t ConsoleRgb(int console) {
    const ConsoleRGB& c = CONSOLE_COLOURS[console & 15];
    return (uint32_t)c.red << 16 | (uint32_t)c.green << 8 | c.blue;
}

static int Channel(uint32_t rgb, int shift) { return (int)((rgb >> shift) & 0xFF); }

uint32_t RgbDistance(uint32_t a, uint32_t b) {
    uint32_t sum = 0;
    for (int shift : {16, 8, 0}) {
        const int d = Channel(a, shift) - Channel(b, shift);
        sum += (uint32_t)(d * d);
    }
    return sum;
}

// The xterm 256-colour table beyond the 16 theme colours: a 6 x 6 x 6 cube
// of levels 0, 95, 135, 175, 215, 255, then 24 greys 8, 18, ..., 238.
static uint32_t IndexedRgb(int index) {
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
        const uint32_t v = (uint32_t)(8 + 10 * (index - 232));
        return v << 16 | v << 8 | v;
    }
    const int i = index - 16;
    return (uint32_t)levels[i / 36] << 16 | (uint32_t)levels[i / 6 % 6] << 8 | (uint32_t)levels[i % 6];
}

// The 256-colour entry (16-255) that is exactly this RGB, or -1.
static int ExactIndexed(uint32_t rgb) {
    const int r = Channel(rgb, 16), g = Channel(rgb, 8), b = Channel(rgb, 0);
    if (r == g && g == b && r >= 8 && r <= 238 && (r - 8) % 10 == 0) return 232 + (r - 8) / 10;
    auto level = [](int v) {
        static const int levels[6] = {0, 95, 135, 175, 215, 255};
        for (int i = 0; i < 6; i++)
            if (levels[i] == v) return i;
        return -1;
    };
    const int lr = level(r), lg = level(g), lb = level(b);
    return lr < 0 || lg < 0 || lb < 0 ? -1 : 16 + 36 * lr + 6 * lg + lb;
}

uint32_t ColourCodeRgb(uint32_t code, ColourDepth depth) {
    switch (depth) {
        case ColourDepth::Sixteen: return ConsoleRgb((int)code);
        case ColourDepth::Indexed: return code >= 16 && code <= 255 ? IndexedRgb((int)code) : 0;
        case ColourDepth::Direct: return code & 0xFFFFFF;
    }
    return 0;
}

uint32_t NearestColourCode(uint32_t rgb, ColourDepth depth, bool darkOnly) {
    if (depth == ColourDepth::Direct) return rgb;
    const int first = depth == ColourDepth::Sixteen ? 0 : 16;
    const int last = depth == ColourDepth::Sixteen ? (darkOnly ? 7 : 15) : 255;
    int best = first;
    uint32_t bestDistance = UINT32_MAX;
    for (int code = first; code <= last; code++) {
        const uint32_t d = RgbDistance(rgb, ColourCodeRgb((uint32_t)code, depth));
        if (d < bestDistance) bestDistance = d, best = code;
    }
    return (uint32_t)best;
}

uint32_t ConsoleColourCode(int console, ColourDepth depth) {
    if (depth == ColourDepth::Sixteen) return (uint32_t)(console & 15);
    static const struct Indexed {
        uint32_t code[16];
        Indexed() {
            for (int c = 0; c < 16; c++) code[c] = NearestColourCode(ConsoleRgb(c), ColourDepth::Indexed);
        }
    } indexed;
    return depth == ColourDepth::Indexed ? indexed.code[console & 15] : ConsoleRgb(console);
}

int GlyphQuarters(uint8_t glyph) {
    switch (glyph) {
        case 0: case 32: case 255: return 0;
        case 176: return 1;
        case 177: return 2;
        case 178: return 3;
        case 219: return 4;
    }
    int pixels = 0;
    for (int row = 0; row < 8; row++)
        for (uint8_t bits = FONT_8X8[glyph][row]; bits; bits &= (uint8_t)(bits - 1)) pixels++;
    return (pixels + 8) / 16;
}

uint32_t BlendRgb(uint32_t foreground, uint32_t background, int quarters) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const int v = (Channel(foreground, shift) * quarters + Channel(background, shift) * (4 - quarters) + 2) / 4;
        out |= (uint32_t)v << shift;
    }
    return out;
}

uint32_t CellRgb(uint8_t glyph, WORD attribute) {
    return BlendRgb(ConsoleRgb(attribute & 15), ConsoleRgb((attribute >> 4) & 15), GlyphQuarters(glyph));
}

// Console colours have blue in bit 0 and red in bit 2; SGR colours the other way round.
static uint32_t AnsiColour(uint32_t console) { return ((console & 1) << 2) | (console & 2) | ((console & 4) >> 2); }

void AppendSgrColour(std::string& out, uint32_t code, bool background, ColourDepth depth) {
    switch (depth) {
        case ColourDepth::Sixteen: {
            const uint32_t base = background ? (code & 8 ? 100 : 40) : (code & 8 ? 90 : 30);
            AppendNumber(out, base + AnsiColour(code & 7));
            return;
        }
        case ColourDepth::Indexed:
            out += background ? "48;5;" : "38;5;";
            AppendNumber(out, code);
            return;
        case ColourDepth::Direct:
            if (const int index = ExactIndexed(code); index >= 0) {  // the same colour, shorter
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
        case ColourDepth::Sixteen: return background && (code & 8) ? 3 : 2;
        case ColourDepth::Indexed: return 5 + Digits(code);
        case ColourDepth::Direct:
            if (const int index = ExactIndexed(code); index >= 0) return 5 + Digits((uint32_t)index);
            return 7 + Digits((code >> 16) & 0xFF) + Digits((code >> 8) & 0xFF) + Digits(code & 0xFF);
    }
    return 0;
}
