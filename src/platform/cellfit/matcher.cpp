// matcher.cpp - the looks close to a cell's two colours, and their errors.
#include "platform/cellfit/matcher.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "platform/cellfit/geometry.h"

// The error a byte is worth (channels from 0 to 1): with 256 colours, or 16
// that are the console's own (--exact-palette), where most colours can be
// shown closely; with a terminal's own 16 colours, which are near few of
// the picture's, more, which keeps the frames near the bytes they took when
// each half was its nearest colour.
static constexpr float BYTE_PRICE = 3e-3f, OWN_PALETTE_BYTE_PRICE = 2.2e-2f;
// In 24-bit colour, where the closest is exact, a cell within about a step
// of 8-bit grey a half of it (squared OKLab distance) looks the same.
static constexpr float DIRECT_NEARLY_DISTANCE = 2e-4f;

using Rgb = CellMatcher::Rgb;

Rgb CellMatcher::RgbOf(uint32_t rgb) {
    return {(float)Channel(rgb, 16) / 255, (float)Channel(rgb, 8) / 255, (float)Channel(rgb, 0) / 255};
}
float CellMatcher::Distance(const Rgb& x, const Rgb& y) {
    const float r = x.r - y.r, g = x.g - y.g, b = x.b - y.b;
    return r * r + g * g + b * b;
}
Rgb CellMatcher::Blend(const Rgb& f, const Rgb& b, float share) {
    return {b.r + (f.r - b.r) * share, b.g + (f.g - b.g) * share, b.b + (f.b - b.b) * share};
}
static float Axis(const Rgb& x, int axis) { return axis == 0 ? x.r : axis == 1 ? x.g : x.b; }

CellMatcher::CellMatcher(ColourDepth depth, const TerminalPalette& palette, bool darkBackgrounds)
    : depth_(depth), palette_(palette), dark_(darkBackgrounds && depth == ColourDepth::Sixteen),
      bytePrice_(depth == ColourDepth::Sixteen && !(palette == ConsolePalette()) ? OWN_PALETTE_BYTE_PRICE : BYTE_PRICE) {
    if (depth_ == ColourDepth::Direct) return;
    first_ = depth_ == ColourDepth::Sixteen ? 0 : 16, last_ = depth_ == ColourDepth::Sixteen ? 15 : 255;
    // The tables depend on the depth, palette and backgrounds alone: made
    // once a process for each, whatever number of matchers use them.
    static std::mutex made;
    static std::vector<std::shared_ptr<const Tables>> known;
    std::lock_guard<std::mutex> lock(made);
    for (const auto& k : known)
        if (k->depth == depth_ && k->dark == dark_ && (depth_ != ColourDepth::Sixteen || k->palette == palette_)) {
            tables_ = k;
            return;
        }
    auto tables = std::make_shared<Tables>();
    tables->depth = depth_, tables->palette = palette_, tables->dark = dark_;
    std::vector<Rgb>& codeRgb_ = tables->codeRgb;
    std::vector<uint8_t>& nearest_ = tables->nearest;
    std::vector<Mix>& mixes_ = tables->mixes;
    codeRgb_.resize(256);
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
            if (f == b) mixes_.push_back({FULL_BLOCK, (uint8_t)f, (uint8_t)f, codeRgb_[f]});
            if (f == b || !Allowed(f, b)) continue;
            mixes_.push_back({LIGHT_SHADE, (uint8_t)f, (uint8_t)b, Blend(codeRgb_[f], codeRgb_[b], LIGHT_SHARE)});
            if (f < b) mixes_.push_back({MEDIUM_SHADE, (uint8_t)f, (uint8_t)b, Blend(codeRgb_[f], codeRgb_[b], MEDIUM_SHARE)});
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
    if (known.size() >= 8) known.erase(known.begin());  // more than any one run uses
    known.push_back(tables);
    tables_ = std::move(tables);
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
        return Distance(want, tables_->codeRgb[ramp]) < Distance(want, tables_->codeRgb[cube]) ? ramp : cube;
    }
    auto step = [&](float v) { return (size_t)((Eight(v) * (NEAREST_STEPS - 1) + 127) / 255); };
    return tables_->nearest[(step(want.r) * NEAREST_STEPS + step(want.g)) * NEAREST_STEPS + step(want.b)];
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
    Search{tables_->mixes, p, count, out, distance, found}(0, tables_->mixes.size(), 0);
    for (int i = found; i < count; i++) out[i] = -1;
}

// A look's error for t, at 16 or 256 colours (codes 0-255).
float CellMatcher::ErrorOf(const TerminalCell& cell, const Target& t) const {
    if (cell.foreground >= UNKNOWN_COLOUR) return NO_LOOK;
    const uint32_t f = cell.foreground;
    const uint32_t b = cell.background < UNKNOWN_COLOUR ? cell.background : f;
    if (f > 255 || b > 255) return NO_LOOK;
    const Rgb &rf = tables_->codeRgb[f], &rb = tables_->codeRgb[b];
    Rgb c;
    switch (f == b ? (uint16_t)FULL_BLOCK : cell.glyph) {
        case UPPER_HALF:
            return Distance(t.upper, rf) + Distance(t.lower, rb) + 2 * MEAN_WEIGHT * Distance(t.mean, Blend(rf, rb, 0.5f));
        case FULL_BLOCK: c = rf; break;
        case LIGHT_SHADE: c = Blend(rf, rb, LIGHT_SHARE); break;
        case MEDIUM_SHADE: c = Blend(rf, rb, MEDIUM_SHARE); break;
        default: return NO_LOOK;
    }
    return Distance(t.upper, c) + Distance(t.lower, c) + 2 * MEAN_WEIGHT * Distance(t.mean, c);
}

// Close looks are found for colours a few steps apart (CLOSE_BITS a channel,
// each colour taken at the middle of its step): neighbouring colours have the
// same close looks, and a picture's thousands of colours come down to the
// few hundred its close looks are worked out for. The errors are the
// colours' own (Row works them out).
static constexpr int CLOSE_BITS = 6;
static constexpr int CLOSE_SLOTS_BITS = 15;  // slots remembered

static constexpr int CLOSE_DROP = 8 - CLOSE_BITS;  // low bits of a channel not in its step

static uint32_t CloseStep(uint32_t rgb) {
    return (Channel(rgb, 16) >> CLOSE_DROP) << (2 * CLOSE_BITS) | (Channel(rgb, 8) >> CLOSE_DROP) << CLOSE_BITS |
           Channel(rgb, 0) >> CLOSE_DROP;
}

const CellMatcher::Close& CellMatcher::CloseLooks(uint32_t upper, uint32_t lower) {
    const uint32_t upperStep = CloseStep(upper), lowerStep = CloseStep(lower);
    const uint64_t key = (uint64_t)upperStep << (3 * CLOSE_BITS) | lowerStep;
    if (closeKey_.empty()) closeKey_.assign((size_t)1 << CLOSE_SLOTS_BITS, UINT64_MAX), close_.resize(closeKey_.size());
    const size_t slot = (size_t)((key * 0x9E3779B97F4A7C15u) >> (64 - CLOSE_SLOTS_BITS));
    if (closeKey_[slot] == key) return close_[slot];
    // The middle of each colour's step.
    auto middle = [](uint32_t step) {
        const float half = (float)(1 << CLOSE_DROP) / 2;
        auto channel = [&](int shift) {
            return ((float)((step >> shift) & ((1u << CLOSE_BITS) - 1)) * (float)(1 << CLOSE_DROP) + half - 0.5f) / 255;
        };
        return Rgb{channel(2 * CLOSE_BITS), channel(CLOSE_BITS), channel(0)};
    };
    const Rgb u = middle(upperStep), l = middle(lowerStep);
    const Target t = {u, l, Blend(u, l, 0.5f)};
    Close close{};
    float closeError[CLOSE];  // of close's looks, for the colours' steps
    auto keep = [&](uint8_t glyph, uint32_t f, uint32_t b, float error) {
        if (close.count == CLOSE && error >= closeError[CLOSE - 1]) return;
        int at = close.count < CLOSE ? close.count++ : CLOSE - 1;
        while (at > 0 && closeError[at - 1] > error)
            close.look[at] = close.look[at - 1], closeError[at] = closeError[at - 1], at--;
        close.look[at] = {glyph, (uint8_t)f, (uint8_t)b}, closeError[at] = error;
    };
    // The solids and blends nearest to the mean: a look of one colour is off
    // by its distance from the mean, and by how far apart the halves are.
    // (Of these no more than CLOSE can be kept, the nearest.)
    constexpr int BLENDS = CLOSE;
    int blends[BLENDS];
    NearestMixes(t.mean, BLENDS, blends);
    const float apart = Distance(t.upper, t.lower) / 2;
    for (int i = 0; i < BLENDS && blends[i] >= 0; i++) {
        const Mix& x = tables_->mixes[(size_t)blends[i]];
        keep(x.glyph, x.foreground, x.background,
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
                nearest(codes, distances, count, 232 + (uint32_t)g, Distance(*half, tables_->codeRgb[232 + (uint32_t)g]));
            const int cubeLevel[3] = {LevelOf(half->r), LevelOf(half->g), LevelOf(half->b)};
            for (int r = std::max(cubeLevel[0] - 1, 0); r <= std::min(cubeLevel[0] + 1, 5); r++)
                for (int g = std::max(cubeLevel[1] - 1, 0); g <= std::min(cubeLevel[1] + 1, 5); g++)
                    for (int b = std::max(cubeLevel[2] - 1, 0); b <= std::min(cubeLevel[2] + 1, 5); b++) {
                        const uint32_t code = 16 + 36 * (uint32_t)r + 6 * (uint32_t)g + (uint32_t)b;
                        nearest(codes, distances, count, code, Distance(*half, tables_->codeRgb[code]));
                    }
        }
    } else {
        for (uint32_t code = first_; code <= last_; code++) {
            nearest(nearUpper, upperDistance, upperCount, code, Distance(t.upper, tables_->codeRgb[code]));
            nearest(nearLower, lowerDistance, lowerCount, code, Distance(t.lower, tables_->codeRgb[code]));
        }
    }
    for (int i = 0; i < upperCount; i++)
        for (int j = 0; j < lowerCount; j++) {
            const uint32_t f = nearUpper[i], b = nearLower[j];
            const float halves = upperDistance[i] + lowerDistance[j];
            if (f == b || !Allowed(f, b) || (close.count == CLOSE && halves >= closeError[CLOSE - 1])) continue;
            keep(UPPER_HALF, f, b, halves + 2 * MEAN_WEIGHT * Distance(t.mean, Blend(tables_->codeRgb[f], tables_->codeRgb[b], 0.5f)));
        }
    closeKey_[slot] = key;
    return close_[slot] = close;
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
    if (cell.foreground >= UNKNOWN_COLOUR) return NO_LOOK;
    const uint32_t f = cell.foreground, b = cell.background < UNKNOWN_COLOUR ? cell.background : f;
    switch (cell.glyph) {
        case FULL_BLOCK: return LabDistance(upper, RgbLab(f)) + LabDistance(lower, RgbLab(f));
        case UPPER_HALF: return LabDistance(upper, RgbLab(f)) + LabDistance(lower, RgbLab(b));
    }
    return NO_LOOK;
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
    const TerminalCell exact = CanonicalCell(UPPER_HALF, upper, lower, false);
    // The first hint that looks the same, the cell on screen first, even
    // where it is the exact one: a cell that is kept stays kept, so that
    // a frame drawn again, or in turns under a byte budget, sends nothing.
    for (int i = 0; i < hintCount; i++)
        if (DirectError(hints[i], u, l) <= DIRECT_NEARLY_DISTANCE) return hints[i];
    return exact;
}
