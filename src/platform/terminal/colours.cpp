// colours.cpp - colour codes, blends and SGR colour parameters.
#include "platform/terminal/colours.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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

uint32_t MixRgb(uint32_t foreground, uint32_t background, float share) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const float v = (float)Channel(foreground, shift) * share + (float)Channel(background, shift) * (1 - share);
        out |= (uint32_t)std::lround(v) << shift;
    }
    return out;
}

uint32_t TerminalCellRgb(const TerminalCell& cell, ColourDepth depth, const TerminalPalette& palette) {
    auto rgb = [&](uint32_t code) {
        if (code >= UNKNOWN_COLOUR) return 0u;
        return depth == ColourDepth::Sixteen ? palette.rgb[code & 15] : ColourCodeRgb(code, depth);
    };
    const uint32_t f = rgb(cell.foreground), b = cell.background >= UNKNOWN_COLOUR ? f : rgb(cell.background);
    switch (cell.glyph) {
        case 176: return MixRgb(f, b, LIGHT_SHARE);
        case 177: return MixRgb(f, b, MEDIUM_SHARE);
        case 178: return MixRgb(f, b, 1 - LIGHT_SHARE);
        case 219: return f;
        case 0: case 32: case 255: return b;
    }
    return MixRgb(f, b, 0.5f);  // the half blocks
}

// How much the cell seen as one counts against its two halves.
static constexpr float MEAN_WEIGHT = 2;
// The error a byte is worth (channels from 0 to 1): with 256 colours, or 16
// that are the console's own (--exact-palette), where most colours can be
// shown closely; with a terminal's own 16 colours, which are near few of
// the picture's, more, which keeps the frames near the bytes they took when
// each half was its nearest colour.
static constexpr float BYTE_PRICE = 3e-3f, OWN_PALETTE_BYTE_PRICE = 2.5e-2f;
// A cursor move over cells left as they are, about.
static constexpr float MOVE_BYTES = 4;
// A glyph repeated by REP: a few bytes for the whole run.
static constexpr float REPEAT_BYTES = 0.5f;
// In 24-bit colour, where the closest is exact, a cell within about a step
// of 8-bit grey a half of it (squared OKLab distance) looks the same.
static constexpr float DIRECT_NEARLY_DISTANCE = 2e-4f;
// Pairs of colours whose close looks are remembered, at most.
static constexpr size_t REMEMBERED = 1 << 16;
// Looks weighed for a cell, and the cheapest ways to it kept along the row.
static constexpr int MOST_CANDIDATES = 40, ROW_BEAM = 8;
// The ways to the cell before whose colours in effect are weighed for a cell.
static constexpr int IN_EFFECT_WAYS = 2;
// A look can save at most this over the closest (two colours, a glyph and a
// move, and as much for the cell after): looks further off than that are not weighed.
static float MostSaving(ColourDepth depth) { return 2 * (4 + 2 * (float)SgrColourBytes(255, true, depth) + 3 + MOVE_BYTES); }

using Rgb = CellMatcher::Rgb;

static Rgb RgbOf(uint32_t rgb) {
    return {(float)Channel(rgb, 16) / 255, (float)Channel(rgb, 8) / 255, (float)Channel(rgb, 0) / 255};
}
static float Distance(const Rgb& x, const Rgb& y) {
    const float r = x.r - y.r, g = x.g - y.g, b = x.b - y.b;
    return r * r + g * g + b * b;
}
static Rgb Blend(const Rgb& f, const Rgb& b, float share) {
    return {b.r + (f.r - b.r) * share, b.g + (f.g - b.g) * share, b.b + (f.b - b.b) * share};
}
static float Axis(const Rgb& x, int axis) { return axis == 0 ? x.r : axis == 1 ? x.g : x.b; }

// The colours a look is to show: the two halves and the cell seen as one.
struct CellMatcher::Target {
    Rgb upper, lower, mean;
};

CellMatcher::CellMatcher(ColourDepth depth, const TerminalPalette& palette, bool darkBackgrounds)
    : depth_(depth), palette_(palette), dark_(darkBackgrounds && depth == ColourDepth::Sixteen),
      bytePrice_(depth == ColourDepth::Sixteen && !(palette == ConsolePalette()) ? OWN_PALETTE_BYTE_PRICE : BYTE_PRICE) {
    if (depth_ == ColourDepth::Direct) return;
    first_ = depth_ == ColourDepth::Sixteen ? 0 : 16, last_ = depth_ == ColourDepth::Sixteen ? 15 : 255;
    codeRgb_.resize(256);
    for (uint32_t code = 0; code < 256; code++)
        for (bool background : {false, true}) sgrBytes_[background][code] = (uint8_t)SgrColourBytes(code, background, depth_);
    for (uint32_t code = 0; code < 256; code++)
        codeRgb_[code] = RgbOf(depth_ == ColourDepth::Sixteen ? palette_.rgb[code & 15]
                                                            : code >= 16 ? ColourCodeRgb(code, depth_) : 0);
    if (depth_ == ColourDepth::Sixteen) {
        nearest_.resize((size_t)NEAREST_STEPS * NEAREST_STEPS * NEAREST_STEPS);
        for (int r = 0; r < NEAREST_STEPS; r++)
            for (int g = 0; g < NEAREST_STEPS; g++)
                for (int b = 0; b < NEAREST_STEPS; b++) {
                    const float step = 1.0f / (NEAREST_STEPS - 1);
                    const Rgb want = {(float)r * step, (float)g * step, (float)b * step};
                    uint8_t best = 0;
                    for (uint8_t code = 1; code < 16; code++)
                        if (Distance(want, codeRgb_[code]) < Distance(want, codeRgb_[best])) best = code;
                    nearest_[((size_t)r * NEAREST_STEPS + (size_t)g) * NEAREST_STEPS + (size_t)b] = best;
                }
    }
    // Every solid, and every light and medium shade of two of the depth's
    // colours (a dark shade is a light one with its colours the other way round).
    for (uint32_t f = first_; f <= last_; f++)
        for (uint32_t b = first_; b <= last_; b++) {
            if (f == b) mixes_.push_back({219, (uint8_t)f, (uint8_t)f, codeRgb_[f]});
            if (f == b || !Allowed(f, b)) continue;
            mixes_.push_back({176, (uint8_t)f, (uint8_t)b, Blend(codeRgb_[f], codeRgb_[b], LIGHT_SHARE)});
            if (f < b) mixes_.push_back({177, (uint8_t)f, (uint8_t)b, Blend(codeRgb_[f], codeRgb_[b], MEDIUM_SHARE)});
        }
    // As a tree: each range's median on one axis, the lesser ones before it, the greater after.
    struct Build {
        std::vector<Mix>& m;
        void operator()(size_t begin, size_t end, int axis) {
            if (end - begin < 2) return;
            const size_t middle = (begin + end) / 2;
            std::nth_element(m.begin() + (long)begin, m.begin() + (long)middle, m.begin() + (long)end,
                             [axis](const Mix& x, const Mix& y) { return Axis(x.rgb, axis) < Axis(y.rgb, axis); });
            (*this)(begin, middle, (axis + 1) % 3);
            (*this)(middle + 1, end, (axis + 1) % 3);
        }
    };
    Build{mixes_}(0, mixes_.size(), 0);
}

static int Eight(float v) { return v <= 0 ? 0 : v >= 1 ? 255 : (int)(v * 255 + 0.5f); }

// The level of the 256-colour cube (0, 95, 135, 175, 215, 255) nearest to a channel.
static int LevelOf(float v) {
    static const struct Levels {
        uint8_t level[256];
        Levels() {
            static const int values[6] = {0, 95, 135, 175, 215, 255};
            for (int c = 0; c < 256; c++) {
                int best = 0;
                for (int i = 1; i < 6; i++)
                    if (std::abs(values[i] - c) < std::abs(values[best] - c)) best = i;
                level[c] = (uint8_t)best;
            }
        }
    } levels;
    return levels.level[Eight(v)];
}

// The depth's code nearest to a colour.
uint32_t CellMatcher::NearestCode(const Rgb& want) const {
    if (depth_ == ColourDepth::Indexed) {
        // The cube's nearest entry, level by level, or the grey ramp's.
        const uint32_t cube = 16 + 36 * (uint32_t)LevelOf(want.r) + 6 * (uint32_t)LevelOf(want.g) + (uint32_t)LevelOf(want.b);
        const float grey = (want.r + want.g + want.b) / 3 * 255;
        const uint32_t ramp = 232 + (uint32_t)std::clamp((int)std::lround((grey - 8) / 10), 0, 23);
        return Distance(want, codeRgb_[ramp]) < Distance(want, codeRgb_[cube]) ? ramp : cube;
    }
    auto step = [&](float v) { return (size_t)((Eight(v) * (NEAREST_STEPS - 1) + 127) / 255); };
    return nearest_[(step(want.r) * NEAREST_STEPS + step(want.g)) * NEAREST_STEPS + step(want.b)];
}

// Without bright backgrounds one of a look's two colours must be dark.
bool CellMatcher::Allowed(uint32_t foreground, uint32_t background) const {
    return !dark_ || foreground < 8 || background < 8;
}

// The count solids and blends nearest to p, nearest first (-1 past the last).
void CellMatcher::NearestMixes(const Rgb& p, int count, int* out) const {
    constexpr int MOST = 16;
    float distance[MOST];
    int found = 0;
    struct Search {
        const std::vector<Mix>& m;
        const Rgb& p;
        int count;
        int* out;
        float* distance;
        int& found;
        void operator()(size_t begin, size_t end, int axis) {
            if (begin >= end) return;
            const size_t middle = (begin + end) / 2;
            const float d = Distance(p, m[middle].rgb);
            if (found < count || d < distance[found - 1]) {
                int at = found < count ? found++ : count - 1;
                while (at > 0 && distance[at - 1] > d) out[at] = out[at - 1], distance[at] = distance[at - 1], at--;
                out[at] = (int)middle, distance[at] = d;
            }
            const float offset = Axis(p, axis) - Axis(m[middle].rgb, axis);
            const int next = (axis + 1) % 3;
            const bool lower = offset < 0;
            (*this)(lower ? begin : middle + 1, lower ? middle : end, next);
            if (found < count || offset * offset < distance[found - 1])
                (*this)(lower ? middle + 1 : begin, lower ? end : middle, next);
        }
    };
    count = std::min(count, MOST);
    Search{mixes_, p, count, out, distance, found}(0, mixes_.size(), 0);
    for (int i = found; i < count; i++) out[i] = -1;
}

// A look's error for t, at 16 or 256 colours (codes 0-255).
float CellMatcher::ErrorOf(const TerminalCell& cell, const Target& t) const {
    if (cell.foreground >= UNKNOWN_COLOUR) return 1e30f;
    const uint32_t f = cell.foreground;
    const uint32_t b = cell.background < UNKNOWN_COLOUR ? cell.background : f;
    if (f > 255 || b > 255) return 1e30f;
    const Rgb &rf = codeRgb_[f], &rb = codeRgb_[b];
    Rgb c;
    switch (f == b ? 219 : cell.glyph) {
        case 223:
            return Distance(t.upper, rf) + Distance(t.lower, rb) + 2 * MEAN_WEIGHT * Distance(t.mean, Blend(rf, rb, 0.5f));
        case 219: c = rf; break;
        case 176: c = Blend(rf, rb, LIGHT_SHARE); break;
        case 177: c = Blend(rf, rb, MEDIUM_SHARE); break;
        default: return 1e30f;
    }
    return Distance(t.upper, c) + Distance(t.lower, c) + 2 * MEAN_WEIGHT * Distance(t.mean, c);
}

const CellMatcher::Close& CellMatcher::CloseLooks(uint32_t upper, uint32_t lower, const Target& t) {
    const uint64_t key = (uint64_t)upper << 24 | lower;
    if (const auto known = close_.find(key); known != close_.end()) return known->second;
    if (close_.size() >= REMEMBERED) close_.clear();
    Close close{};
    auto keep = [&](uint8_t glyph, uint32_t f, uint32_t b, float error) {
        if (close.count == CLOSE && error >= close.look[CLOSE - 1].error) return;
        int at = close.count < CLOSE ? close.count++ : CLOSE - 1;
        while (at > 0 && close.look[at - 1].error > error) close.look[at] = close.look[at - 1], at--;
        close.look[at] = {glyph, f, b, error};
    };
    // The solids and blends nearest to the mean: a look of one colour is off
    // by its distance from the mean, and by how far apart the halves are.
    constexpr int BLENDS = 10;
    int blends[BLENDS];
    NearestMixes(t.mean, BLENDS, blends);
    const float apart = Distance(t.upper, t.lower) / 2;
    for (int i = 0; i < BLENDS && blends[i] >= 0; i++) {
        const Mix& x = mixes_[(size_t)blends[i]];
        keep(x.glyph, x.foreground, x.glyph == 219 ? ANY_COLOUR : x.background,
             2 * (1 + MEAN_WEIGHT) * Distance(t.mean, x.rgb) + apart);
    }
    // Half blocks of the few colours nearest to each half.
    constexpr int FEW = 8;
    uint32_t nearUpper[FEW], nearLower[FEW];
    float upperDistance[FEW], lowerDistance[FEW];
    int upperCount = 0, lowerCount = 0;
    auto nearest = [](uint32_t* codes, float* distances, int& count, uint32_t code, float d) {
        if (count == FEW && d >= distances[FEW - 1]) return;
        int at = count < FEW ? count++ : FEW - 1;
        while (at > 0 && distances[at - 1] > d) codes[at] = codes[at - 1], distances[at] = distances[at - 1], at--;
        codes[at] = code, distances[at] = d;
    };
    if (depth_ == ColourDepth::Indexed) {
        // Around each half's nearest entry: the cube's levels next to it and the greys near it.
        for (const Rgb* half : {&t.upper, &t.lower}) {
            uint32_t* codes = half == &t.upper ? nearUpper : nearLower;
            float* distances = half == &t.upper ? upperDistance : lowerDistance;
            int& count = half == &t.upper ? upperCount : lowerCount;
            const int grey = (int)std::lround(((half->r + half->g + half->b) / 3 * 255 - 8) / 10);
            for (int g = std::max(grey - 2, 0); g <= std::min(grey + 2, 23); g++)
                nearest(codes, distances, count, 232 + (uint32_t)g, Distance(*half, codeRgb_[232 + (uint32_t)g]));
            const int cubeLevel[3] = {LevelOf(half->r), LevelOf(half->g), LevelOf(half->b)};
            for (int r = std::max(cubeLevel[0] - 1, 0); r <= std::min(cubeLevel[0] + 1, 5); r++)
                for (int g = std::max(cubeLevel[1] - 1, 0); g <= std::min(cubeLevel[1] + 1, 5); g++)
                    for (int b = std::max(cubeLevel[2] - 1, 0); b <= std::min(cubeLevel[2] + 1, 5); b++) {
                        const uint32_t code = 16 + 36 * (uint32_t)r + 6 * (uint32_t)g + (uint32_t)b;
                        nearest(codes, distances, count, code, Distance(*half, codeRgb_[code]));
                    }
        }
    } else {
        for (uint32_t code = first_; code <= last_; code++) {
            nearest(nearUpper, upperDistance, upperCount, code, Distance(t.upper, codeRgb_[code]));
            nearest(nearLower, lowerDistance, lowerCount, code, Distance(t.lower, codeRgb_[code]));
        }
    }
    for (int i = 0; i < upperCount; i++)
        for (int j = 0; j < lowerCount; j++) {
            const uint32_t f = nearUpper[i], b = nearLower[j];
            const float halves = upperDistance[i] + lowerDistance[j];
            if (f == b || !Allowed(f, b) || (close.count == CLOSE && halves >= close.look[CLOSE - 1].error)) continue;
            keep(223, f, b, halves + 2 * MEAN_WEIGHT * Distance(t.mean, Blend(codeRgb_[f], codeRgb_[b], 0.5f)));
        }
    return close_.emplace(key, close).first->second;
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

// 24-bit colour: the halves' squared OKLab distances (only half blocks and solids are drawn).
float CellMatcher::DirectError(const TerminalCell& cell, const Lab& upper, const Lab& lower) {
    if (cell.foreground >= UNKNOWN_COLOUR) return 1e30f;
    const uint32_t f = cell.foreground, b = cell.background < UNKNOWN_COLOUR ? cell.background : f;
    switch (cell.glyph) {
        case 219: return LabDistance(upper, RgbLab(f)) + LabDistance(lower, RgbLab(f));
        case 223: return LabDistance(upper, RgbLab(f)) + LabDistance(lower, RgbLab(b));
    }
    return 1e30f;
}

float CellMatcher::Error(const TerminalCell& cell, uint32_t upper, uint32_t lower) {
    if (depth_ == ColourDepth::Direct) return DirectError(cell, RgbLab(upper), RgbLab(lower));
    const Rgb u = RgbOf(upper), l = RgbOf(lower);
    return ErrorOf(cell, {u, l, Blend(u, l, 0.5f)});
}

TerminalCell CellMatcher::Best(uint32_t upper, uint32_t lower, const TerminalCell* hints, int hintCount) {
    if (depth_ != ColourDepth::Direct) {
        TerminalCell look;
        uint32_t colours[2] = {UNKNOWN_COLOUR, UNKNOWN_COLOUR};
        Row(&upper, &lower, 1, nullptr, false, colours, &look);
        return look;
    }
    const Lab u = RgbLab(upper), l = RgbLab(lower);
    // Exact, but for a cell that looks the same and costs fewer bytes.
    const TerminalCell exact = CanonicalCell(223, upper, lower, false);
    // The first hint that looks the same, the cell on screen first, even
    // where it is the exact one: a cell that is kept stays kept, so that
    // a frame drawn again, or in turns under a byte budget, sends nothing.
    for (int i = 0; i < hintCount; i++)
        if (DirectError(hints[i], u, l) <= DIRECT_NEARLY_DISTANCE) return hints[i];
    return exact;
}

// A look weighed for a cell, with the bytes of its forms' parts.
struct CellMatcher::Candidate {
    TerminalCell cell;
    float error;
    bool kept;  // the cell on screen, left as it is
    int forms;
    TerminalCell form[2];
    int glyphBytes[2], foregroundBytes[2], backgroundBytes[2];
};

// The cheapest way along the row to a form of a candidate: its cost (errors
// plus bytes at the price), the colours then in effect, and the way before.
struct CellMatcher::Node {
    float cost;
    uint32_t foreground, background;
    bool gap;       // left as shown: the next cell drawn needs a cursor move
    uint8_t glyph;  // the glyph drawn, which REP could repeat
    int16_t back;
    int8_t candidate, form;
};

void CellMatcher::Row(const uint32_t* upper, const uint32_t* lower, int width, const TerminalCell* shown, bool repeat,
                      uint32_t colours[2], TerminalCell* out) {
    static thread_local std::vector<std::array<Candidate, MOST_CANDIDATES>> candidates;
    static thread_local std::vector<std::array<Node, ROW_BEAM>> nodes;
    static thread_local std::vector<int> nodeCount;
    if ((int)candidates.size() < width)
        candidates.resize((size_t)width), nodes.resize((size_t)width), nodeCount.resize((size_t)width);
    const Node start = {0, colours[0], colours[1], true, 0, -1, -1, -1};
    const float mostSaving = MostSaving(depth_);
    for (int x = 0; x < width; x++) {
        const Rgb u = RgbOf(upper[x]), l = RgbOf(lower[x]);
        const Target t = {u, l, Blend(u, l, 0.5f)};
        Candidate* cs = candidates[(size_t)x].data();
        int count = 0;
        uint64_t seen[64];  // the candidates so far, open addressing on the cell
        std::fill(seen, seen + 64, ~0ull);
        float bound = 1e30f;
        // Adds a look (its error worked out here where not known) unless it is there already.
        auto add = [&](const TerminalCell& cell, bool kept, float error = -1) {
            if (count == MOST_CANDIDATES) return;
            const uint64_t key = ((uint64_t)cell.glyph << 56 ^ (uint64_t)cell.foreground << 28 ^ cell.background) * 2 + kept;
            for (unsigned h = (unsigned)((key * 0x9E3779B97F4A7C15u) >> 58);; h = (h + 1) & 63) {
                if (seen[h] == key) return;
                if (seen[h] == ~0ull) {
                    seen[h] = key;
                    break;
                }
            }
            if (error < 0) error = ErrorOf(cell, t);
            if (error >= 1e30f || (!kept && error > bound)) return;
            Candidate& c = cs[count++];
            c.cell = cell, c.error = error, c.kept = kept;
            const TerminalForms forms = FormsOf(cell, false, dark_, depth_);
            c.forms = forms.count;
            for (int k = 0; k < forms.count; k++) {
                const TerminalCell& f = forms.form[k];
                c.form[k] = f;
                c.glyphBytes[k] = f.glyph == ' ' ? 1 : 3;  // the blocks and shades are three bytes of UTF-8
                c.foregroundBytes[k] = f.foreground == ANY_COLOUR ? 0 : sgrBytes_[0][f.foreground & 255];
                c.backgroundBytes[k] = f.background == ANY_COLOUR ? 0 : sgrBytes_[1][f.background & 255];
            }
        };
        auto look = [&](uint8_t glyph, uint32_t f, uint32_t b) {
            if (f != b && !Allowed(f, b)) return;
            add(CanonicalCell(glyph, f, b, false), false);
        };
        const Close& close = CloseLooks(upper[x], lower[x], t);
        if (close.count > 0) bound = close.look[0].error + bytePrice_ * mostSaving;
        const float shownError = shown ? ErrorOf(shown[x], t) : 1e30f;
        if (shown) add(shown[x], true, shownError);
        // Where what is on screen is the closest look it stays: anything else costs bytes for no gain.
        const bool closest = close.count > 0 && shownError <= close.look[0].error;
        for (int i = 0; i < close.count && !closest; i++) {
            const Look& c = close.look[i];
            add(CanonicalCell(c.glyph, c.foreground, c.background, false), false, c.error);
        }
        // Looks that keep the colours in effect after the cheapest ways to
        // the cell before, or one of them and the other nearest to what is
        // left to show.
        const Node* before = x == 0 ? &start : nodes[(size_t)x - 1].data();
        const int beforeCount = x == 0 ? 1 : nodeCount[(size_t)x - 1];
        for (int n = 0; n < beforeCount && n < IN_EFFECT_WAYS && !closest; n++) {
            if (n == 1 && before[1].foreground == before[0].foreground && before[1].background == before[0].background) break;
            const uint32_t inEffect[2] = {before[n].foreground, before[n].background};
            for (int k = 0; k < 2; k++) {
                const uint32_t c = inEffect[k], o = inEffect[1 - k];
                if (c >= UNKNOWN_COLOUR) continue;
                look(219, c, c);
                if (o < UNKNOWN_COLOUR && o != c)
                    for (uint8_t glyph : {(uint8_t)223, (uint8_t)176, (uint8_t)177}) look(glyph, c, o);
                const Rgb& rc = codeRgb_[c];
                // A blend's other colour.
                for (float share : {LIGHT_SHARE, MEDIUM_SHARE, 1 - LIGHT_SHARE}) {
                    const Rgb want = {(t.mean.r - rc.r * (1 - share)) / share, (t.mean.g - rc.g * (1 - share)) / share,
                                      (t.mean.b - rc.b * (1 - share)) / share};
                    look(share == MEDIUM_SHARE ? 177 : share < 0.5f ? 176 : 178, NearestCode(want), c);
                }
            }
        }
        // The cheapest ways to each candidate's forms from the ways to the cell before.
        Node* ns = nodes[(size_t)x].data();
        int made = 0;
        for (int i = 0; i < count; i++) {
            const Candidate& c = cs[i];
            if (made == ROW_BEAM && before[0].cost + c.error >= ns[ROW_BEAM - 1].cost) continue;  // none can be
            for (int k = 0; k < (c.kept ? 1 : c.forms); k++) {
                const TerminalCell& form = c.form[k];
                const bool anyForeground = form.foreground == ANY_COLOUR, anyBackground = form.background == ANY_COLOUR;
                const float glyph = bytePrice_ * (float)c.glyphBytes[k], repeated = bytePrice_ * REPEAT_BYTES;
                const float one = bytePrice_ * (float)(3 + c.foregroundBytes[k]), other = bytePrice_ * (float)(3 + c.backgroundBytes[k]);
                const float both = bytePrice_ * (float)(4 + c.foregroundBytes[k] + c.backgroundBytes[k]);
                const float move = bytePrice_ * MOVE_BYTES;
                float cheapest = 1e30f;
                int from = 0;
                for (int n = 0; n < beforeCount; n++) {
                    const Node& p = before[n];
                    float cost = p.cost;
                    if (!c.kept) {
                        const bool f = !anyForeground && form.foreground != p.foreground;
                        const bool b = !anyBackground && form.background != p.background;
                        cost += (f ? (b ? both : one) : b ? other : 0) + (p.gap ? move : 0) +
                                (repeat && !p.gap && !f && !b && p.glyph == form.glyph ? repeated : glyph);
                    }
                    if (cost < cheapest) cheapest = cost, from = n;
                }
                const Node& p = before[from];
                Node best = {cheapest, p.foreground, p.background, true, 0, (int16_t)from, (int8_t)i, (int8_t)k};
                if (!c.kept) {
                    if (!anyForeground) best.foreground = form.foreground;
                    if (!anyBackground) best.background = form.background;
                    best.gap = false, best.glyph = form.glyph;
                }
                best.cost += c.error;
                if (made == ROW_BEAM && best.cost >= ns[ROW_BEAM - 1].cost) continue;
                int at = made < ROW_BEAM ? made++ : ROW_BEAM - 1;
                while (at > 0 && ns[at - 1].cost > best.cost) ns[at] = ns[at - 1], at--;
                ns[at] = best;
            }
        }
        nodeCount[(size_t)x] = made;
    }
    // Back along the cheapest way to the row's end.
    int at = 0;
    for (int x = width - 1; x >= 0; x--) {
        const Node& n = nodes[(size_t)x][(size_t)at];
        out[x] = candidates[(size_t)x][(size_t)n.candidate].cell;
        if (x == width - 1) colours[0] = n.foreground, colours[1] = n.background;
        at = n.back;
    }
}
