// colours.cpp - colour codes, blends and SGR colour parameters.
#include "platform/terminal/colours.h"

#include <algorithm>
#include <cmath>

#include "platform/terminal/encoder.h"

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

// ---- palettes and the choice of a cell's look ----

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
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

float LabDistance(const Lab& x, const Lab& y) {
    const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
    return dl * dl + da * da + db * db;
}

// Remembered answers are forgotten beyond this many, so that memory stays bounded.
static constexpr size_t REMEMBERED = 1 << 18;

CellMatcher::CellMatcher(ColourDepth depth, const TerminalPalette& palette, bool darkBackgrounds)
    : depth_(depth), palette_(palette), dark_(darkBackgrounds && depth == ColourDepth::Sixteen) {
    if (depth_ == ColourDepth::Direct) return;
    codeLab_.resize(256);
    for (uint32_t code = 0; code < 256; code++) codeLab_[code] = LabOf(CodeRgb(code));
    if (depth_ != ColourDepth::Sixteen) return;
    // Every solid colour, light shade and medium shade of the palette (a dark
    // shade is a light one with its colours the other way round).
    for (uint32_t f = 0; f < 16; f++)
        for (uint32_t b = 0; b < 16; b++) {
            if (dark_ && f >= 8 && b >= 8) continue;  // one of them must be a background
            const uint32_t rf = palette_.rgb[f], rb = palette_.rgb[b];
            if (f == b) mixes_.push_back({219, f, f, LabOf(rf)});
            if (f == b) continue;
            mixes_.push_back({176, f, b, LabOf(BlendRgb(rf, rb, 1))});
            if (f < b) mixes_.push_back({177, f, b, LabOf(BlendRgb(rf, rb, 2))});
        }
}

// RgbLab's table: the colours of a frame or two (a cube root each is much of
// the 24-bit matching), a slot a hash of the colour, 2^LAB_BITS slots.
static constexpr int LAB_BITS = 15;

Lab CellMatcher::RgbLab(uint32_t rgb) {
    if (labKey_.empty()) labKey_.assign((size_t)1 << LAB_BITS, ANY_COLOUR), labOf_.resize((size_t)1 << LAB_BITS);
    const size_t slot = (rgb * 0x9E3779B1u) >> (32 - LAB_BITS);
    if (labKey_[slot] != rgb) labKey_[slot] = rgb, labOf_[slot] = LabOf(rgb);
    return labOf_[slot];
}

uint32_t CellMatcher::CodeRgb(uint32_t code) const {
    if (depth_ == ColourDepth::Direct) return code & 0xFFFFFF;
    if (depth_ == ColourDepth::Sixteen) return palette_.rgb[code & 15];
    return code >= 16 ? ColourCodeRgb(code, ColourDepth::Indexed) : 0;
}

uint32_t CellMatcher::Nearest(uint32_t rgb, bool darkOnly) {
    auto& remembered = nearest_[darkOnly];
    if (const auto known = remembered.find(rgb); known != remembered.end()) return known->second;
    if (remembered.size() >= REMEMBERED) remembered.clear();
    const Lab want = LabOf(rgb);
    const uint32_t first = depth_ == ColourDepth::Sixteen ? 0 : 16;
    const uint32_t last = depth_ == ColourDepth::Sixteen ? (darkOnly ? 7 : 15) : 255;
    uint32_t best = first;
    float bestDistance = 1e30f;
    for (uint32_t code = first; code <= last; code++) {
        const float d = LabDistance(want, codeLab_[code]);
        if (d < bestDistance) bestDistance = d, best = code;
    }
    remembered.emplace(rgb, (uint16_t)best);
    return best;
}

const CellMatcher::Mix& CellMatcher::NearestMix(uint32_t rgb) {
    if (const auto known = mixOf_.find(rgb); known != mixOf_.end()) return known->second;
    if (mixOf_.size() >= REMEMBERED) mixOf_.clear();
    const Lab want = LabOf(rgb);
    if (depth_ == ColourDepth::Sixteen) {
        size_t best = 0;
        float bestDistance = 1e30f;
        for (size_t i = 0; i < mixes_.size(); i++) {
            const float d = LabDistance(want, mixes_[i].lab);
            if (d < bestDistance) bestDistance = d, best = i;
        }
        return mixOf_.emplace(rgb, mixes_[best]).first->second;
    }
    // 256 colours: blends of the few entries nearest to the colour.
    constexpr int FEW = 8;
    uint32_t few[FEW];
    float fewDistance[FEW];
    int count = 0;
    for (uint32_t code = 16; code < 256; code++) {
        const float d = LabDistance(want, codeLab_[code]);
        int at = count < FEW ? count++ : FEW;
        while (at > 0 && fewDistance[at - 1] > d) {
            if (at < FEW) few[at] = few[at - 1], fewDistance[at] = fewDistance[at - 1];
            at--;
        }
        if (at < FEW) few[at] = code, fewDistance[at] = d;
    }
    Mix best = {219, few[0], few[0], codeLab_[few[0]]};
    float bestDistance = fewDistance[0];
    for (int i = 0; i < count; i++)
        for (int j = 0; j < count; j++) {
            if (i == j) continue;
            const uint32_t rf = CodeRgb(few[i]), rb = CodeRgb(few[j]);
            for (int quarters = 1; quarters <= (few[i] < few[j] ? 2 : 1); quarters++) {
                const Lab lab = LabOf(BlendRgb(rf, rb, quarters));
                const float d = LabDistance(want, lab);
                if (d < bestDistance) bestDistance = d, best = {(uint8_t)(quarters == 1 ? 176 : 177), few[i], few[j], lab};
            }
        }
    return mixOf_.emplace(rgb, best).first->second;
}

// A cell within this much of the closest one looks the same, near enough:
// a factor and a squared OKLab distance (about two steps of 8-bit grey).
static constexpr float NEARLY_FACTOR = 1.25f, NEARLY_DISTANCE = 4e-4f;
// In 24-bit colour, where the closest is exact: about one step of 8-bit grey a half.
static constexpr float DIRECT_NEARLY_DISTANCE = 2e-4f;
// One half alone taking a colour in effect: as much as a whole cell above.
static constexpr float DIRECT_HALF_DISTANCE = DIRECT_NEARLY_DISTANCE;

float CellMatcher::Error(const TerminalCell& cell, const Lab& upper, const Lab& lower) {
    if (cell.foreground >= UNKNOWN_COLOUR) return 1e30f;
    const uint32_t f = cell.foreground;
    const uint32_t b = cell.background < UNKNOWN_COLOUR ? cell.background : f;
    if (depth_ != ColourDepth::Direct && (f > 255 || b > 255)) return 1e30f;
    auto lab = [&](uint32_t code) { return depth_ == ColourDepth::Direct ? RgbLab(code) : codeLab_[code]; };
    switch (cell.glyph) {
        case 219: return LabDistance(upper, lab(f)) + LabDistance(lower, lab(f));
        case 223: return LabDistance(upper, lab(f)) + LabDistance(lower, lab(b));
        case 176:
        case 177: {
            const Lab m = LabOf(BlendRgb(CodeRgb(f), CodeRgb(b), cell.glyph == 176 ? 1 : 2));
            return LabDistance(upper, m) + LabDistance(lower, m);
        }
    }
    return 1e30f;
}

TerminalCell CellMatcher::Best(uint32_t upper, uint32_t lower, const TerminalCell* hints, int hintCount, int left) {
    const Lab u = RgbLab(upper), l = RgbLab(lower);
    if (depth_ == ColourDepth::Direct) {
        // Exact, but for a cell that looks the same and costs fewer bytes.
        const TerminalCell exact = CanonicalCell(223, upper, lower, false);
        // The first hint that looks the same, the cell on screen first, even
        // where it is the exact one: a cell that is kept stays kept, so that
        // a frame drawn again, or in turns under a byte budget, sends nothing.
        for (int i = 0; i < hintCount; i++)
            if (Error(hints[i], u, l) <= DIRECT_NEARLY_DISTANCE) return hints[i];
        // Or each half in a colour of the cell to the left that looks the
        // same: a colour in effect needs no SGR of 19 bytes or so.
        if (left < 0 || left >= hintCount) return exact;
        uint32_t top = upper, bottom = lower;
        float topDistance = DIRECT_HALF_DISTANCE, bottomDistance = DIRECT_HALF_DISTANCE;
        for (const uint32_t colour : {hints[left].foreground, hints[left].background}) {
            if (colour >= UNKNOWN_COLOUR) continue;
            const Lab lab = RgbLab(colour);
            const float dt = LabDistance(u, lab), db = LabDistance(l, lab);
            if (dt < topDistance) topDistance = dt, top = colour;
            if (db < bottomDistance) bottomDistance = db, bottom = colour;
        }
        // Kept only where the cell as a whole looks the same too, so that the
        // next frame takes it as the cell on screen.
        const TerminalCell reused = CanonicalCell(223, top, bottom, false);
        return Error(reused, u, l) <= DIRECT_NEARLY_DISTANCE ? reused : exact;
    }
    // Two halves: each its nearest colour (one of them a background where bright ones are missing).
    uint32_t top = Nearest(upper, false), bottom = Nearest(lower, false);
    if (dark_ && top >= 8 && bottom >= 8) {
        const uint32_t darkTop = Nearest(upper, true), darkBottom = Nearest(lower, true);
        if (LabDistance(u, codeLab_[darkTop]) - LabDistance(u, codeLab_[top]) <
            LabDistance(l, codeLab_[darkBottom]) - LabDistance(l, codeLab_[bottom]))
            top = darkTop;
        else
            bottom = darkBottom;
    }
    const float halves = LabDistance(u, codeLab_[top]) + LabDistance(l, codeLab_[bottom]);
    // One blend for the whole cell, nearest to the colour between the two.
    const Mix& mix = NearestMix(BlendRgb(upper, lower, 2));
    const float blended = LabDistance(u, mix.lab) + LabDistance(l, mix.lab);
    const TerminalCell best = blended < halves ? CanonicalCell(mix.glyph, mix.foreground, mix.background, false)
                                               : CanonicalCell(top == bottom ? 219 : 223, top, bottom, false);
    const float nearly = std::min(blended, halves) * NEARLY_FACTOR + NEARLY_DISTANCE;
    for (int i = 0; i < hintCount; i++)
        if (!(hints[i] == best) && Error(hints[i], u, l) <= nearly) return hints[i];
    return best;
}
