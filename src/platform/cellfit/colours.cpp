// colours.cpp - colour codes, blends, distances and palettes.
#include "platform/cellfit/colours.h"

#include <cmath>
#include <initializer_list>

#include "platform/cellfit/glyphs.h"
#include "platform/console_colours.h"
#include "platform/pixels/font8x8.h"

// Masking to four bits keeps the table index in 0-15 for whatever number comes in, so 16 wraps
// round to colour 0.
uint32_t ConsoleRgb(int console) {
    const ConsoleRGB& c = CONSOLE_COLOURS[console & 15];
    return (uint32_t)c.red << 16 | (uint32_t)c.green << 8 | c.blue;
}

// Squared differences summed over the channels, at most 3 * 255 * 255 = 195075. A search that
// starts from UINT32_MAX therefore accepts its first candidate.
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
    // Index must be 16-255; ColourCodeRgb checks that before calling. Index 208 gives i = 192,
    // hence levels 5, 2 and 0, which is 0xFF8700.
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
        const uint32_t v = (uint32_t)(8 + 10 * (index - 232));
        return v << 16 | v << 8 | v;
    }
    const int i = index - 16;
    return (uint32_t)levels[i / 36] << 16 | (uint32_t)levels[i / 6 % 6] << 8 | (uint32_t)levels[i % 6];
}

int ExactIndexedCode(uint32_t rgb) {
    const int r = Channel(rgb, 16), g = Channel(rgb, 8), b = Channel(rgb, 0);
    // The bound of 238 matters: grey 248 also fits the step of 10 but would yield 256, past the
    // last entry. Grey 128 yields 232 + 12 = 244. No ramp grey is also a cube level, so testing
    // the ramp first hides no cube entry.
    if (r == g && g == b && r >= 8 && r <= 238 && (r - 8) % 10 == 0) return 232 + (r - 8) / 10;
    auto level = [](int v) {
        static const int levels[6] = {0, 95, 135, 175, 215, 255};
        for (int i = 0; i < 6; i++)
            if (levels[i] == v) return i;
        return -1;
    };
    // All three channels must be cube levels. 0x5F87AF has levels 1, 2 and 3, so its code is 16 +
    // 36 + 12 + 3 = 67.
    const int lr = level(r), lg = level(g), lb = level(b);
    return lr < 0 || lg < 0 || lb < 0 ? -1 : 16 + 36 * lr + 6 * lg + lb;
}

uint32_t ColourCodeRgb(uint32_t code, ColourDepth depth) {
    switch (depth) {
        case ColourDepth::Sixteen: return ConsoleRgb((int)code);
        // Codes outside 16-255 come back as black, which also keeps IndexedRgb's array index in
        // range.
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
        // The strict comparison leaves a tie with the lowest code.
        if (d < bestDistance) bestDistance = d, best = code;
    }
    return (uint32_t)best;
}

uint32_t ConsoleColourCode(int console, ColourDepth depth) {
    if (depth == ColourDepth::Sixteen) return (uint32_t)(console & 15);
    // Built once, on the first call at a depth other than Sixteen, so that the 240-entry search is
    // not repeated for each cell. The constructor goes through NearestColourCode and not this
    // function, which would re-enter the table's own initialisation.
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
        case BLANK: case SPACE: case NO_BREAK_SPACE: return 0;
        case LIGHT_SHADE: return 1;
        case MEDIUM_SHADE: return 2;
        case DARK_SHADE: return 3;
        case FULL_BLOCK: return 4;
    }
    int pixels = 0;
    for (int row = 0; row < 8; row++)
        for (uint8_t bits = FONT_8X8[glyph][row]; bits; bits &= (uint8_t)(bits - 1)) pixels++;
    // A quarter of the cell is 16 of its 64 pixels. Adding 8 rounds halves up: 23 pixels make 1
    // quarter, 24 make 2.
    return (pixels + 8) / 16;
}

uint32_t BlendRgb(uint32_t foreground, uint32_t background, int quarters) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        // Quarters must be 0-4, or a channel could leave 0-255 and spill into its neighbours. One
        // quarter of 255 over 0 is (255 + 2) / 4 = 64.
        const int v = (Channel(foreground, shift) * quarters + Channel(background, shift) * (4 - quarters) + 2) / 4;
        out |= (uint32_t)v << shift;
    }
    return out;
}

uint32_t CellRgb(uint8_t glyph, WORD attribute) {
    // The low four bits of the attribute are the foreground and the next four the background;
    // higher bits are ignored.
    return BlendRgb(ConsoleRgb(attribute & 15), ConsoleRgb((attribute >> 4) & 15), GlyphQuarters(glyph));
}

// ---- palettes ----

bool TerminalPalette::operator==(const TerminalPalette& o) const {
    for (int i = 0; i < 16; i++)
        if (rgb[i] != o.rgb[i]) return false;
    return true;
}

TerminalPalette ConsolePalette() {
    TerminalPalette p;
    for (int c = 0; c < 16; c++) p.rgb[c] = ConsoleRgb(c);
    return p;
}

TerminalPalette XtermPalette() {
    // In console numbering (blue in bit 0, red in bit 2).
    static const uint32_t XTERM[16] = {0x000000, 0x0000EE, 0x00CD00, 0x00CDCD, 0xCD0000, 0xCD00CD, 0xCDCD00, 0xE5E5E5,
                                       0x7F7F7F, 0x5C5CFF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    TerminalPalette p;
    for (int c = 0; c < 16; c++) p.rgb[c] = XTERM[c];
    return p;
}

// Undoes the sRGB transfer curve, giving light intensity from 0 to 1. The table saves a pow per
// channel; its index is unchecked, so the channel must be 0-255, as Channel returns.
static float Linear(int channel) {
    static const struct Table {
        float v[256];
        Table() {
            for (int i = 0; i < 256; i++) {
                const double c = i / 255.0;
                v[i] = (float)(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
            }
        }
    } table;
    return table.v[channel];
}

Lab LabOf(uint32_t rgb) {
    const float r = Linear(Channel(rgb, 16)), g = Linear(Channel(rgb, 8)), b = Linear(Channel(rgb, 0));
    // The weights in each of these three rows add up to 1, so a grey gives equal l, m and s, and
    // its a and b come out at about 0.
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// Left squared, which keeps the order of distances without a root; thresholds compared with it
// must be squared too.
float LabDistance(const Lab& x, const Lab& y) {
    const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
    return dl * dl + da * da + db * db;
}

uint32_t MixRgb(uint32_t foreground, uint32_t background, float share) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        // Share must lie in 0 to 1 so that each channel stays within its eight bits. A share of
        // 0.2 of 255 over 0 gives 51.
        const float v = (float)Channel(foreground, shift) * share + (float)Channel(background, shift) * (1 - share);
        out |= (uint32_t)std::lround(v) << shift;
    }
    return out;
}
