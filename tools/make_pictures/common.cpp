// common.cpp - colour picks, hashing, glyph bitmaps and the sprite writer of
// the picture makers.
#include <cmath>
#include <cstdio>

#include "colour/palette.h"
#include "pictures.h"

// Carries colours as unrounded doubles through mixing, scaling and gradients; Nearest rounds and
// clamps them only when it picks a palette index, so the palette must be loaded first. Finished
// cells are packed into runs and written as 16-bit words. Text is measured and drawn through the
// same glyph lookup, so callers can centre a line before marking it in a mask.
RGB Mix(RGB a, RGB b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
RGB Scale(RGB a, double k) { return {a.r * k, a.g * k, a.b * k}; }

static int Channel(double v) {
    int i = (int)std::lround(v);
    return i < 0 ? 0 : i > 255 ? 255 : i;
}

int16_t Nearest(RGB c) { return NearestColour(Channel(c.r), Channel(c.g), Channel(c.b)); }

RGB ColourOf(int16_t index) {
    uint32_t p = PaletteRGB[index];
    return {(double)(p >> 16 & 0xFF), (double)(p >> 8 & 0xFF), (double)(p & 0xFF)};
}

RGB Gradient(const std::vector<Stop>& stops, double t) {
    // Needs at least one stop, in ascending order. Of two stops at one position the earlier
    // catches t, so the division below never sees a zero span.
    if (t <= stops.front().at) return stops.front().colour;
    for (size_t i = 1; i < stops.size(); i++)
        if (t <= stops[i].at)
            return Mix(stops[i - 1].colour, stops[i].colour, (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
    return stops.back().colour;
}

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = 0x9E3779B9u ^ a;
    // Multiplying carries bits only upwards; the shift first folds high bits down so they matter
    // too.
    h = (h ^ (h >> 16)) * 0x85EBCA6Bu;
    h ^= b * 0xC2B2AE35u;
    h = (h ^ (h >> 13)) * 0x27D4EB2Fu;
    h ^= c * 0x165667B1u;
    h = (h ^ (h >> 15)) * 0x85EBCA6Bu;
    return h ^ (h >> 16);
}

double Hash01(uint32_t a, uint32_t b, uint32_t c) { return Hash(a, b, c) / 4294967296.0; }

const Glyph* FindGlyph(const std::vector<Glyph>& font, char ch) {
    for (const Glyph& g : font)
        if (g.ch == ch) return &g;
    return nullptr;
}

int TextWidth(const std::vector<Glyph>& font, const std::string& text, int gap) {
    int w = 0;
    for (size_t i = 0; i < text.size(); i++) {
        const Glyph* g = FindGlyph(font, text[i]);
        w += g ? (int)g->rows[0].size() : 0;
        if (i + 1 < text.size()) w += gap;
    }
    return w;
}

bool WriteSprite(const std::string& path, const Picture& picture) {
    std::vector<int> words = {picture.width, picture.height};
    const std::vector<int16_t>& c = picture.cells;
    for (size_t i = 0; i < c.size();) {
        // The cap keeps the count positive in a signed 16-bit word; a longer run continues as
        // another triple.
        size_t n = 1;
        while (i + n < c.size() && c[i + n] == c[i] && n < 32767) n++;
        // A triple takes three words, so it saves space from four cells: 7,7,7,7,7 becomes -1,7,5.
        // A literal -1 would look like a marker.
        if (n >= 4 || c[i] == -1) {
            words.insert(words.end(), {-1, c[i], (int)n});
            i += n;
        } else {
            words.push_back(c[i]);
            i++;
        }
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    for (int w : words) {
        // Low byte first; -2 is written as FE FF.
        fputc(w & 0xFF, f);
        fputc((w >> 8) & 0xFF, f);
    }
    // Buffered writes can fail as late as the close, so its result counts.
    return fclose(f) == 0;
}

void DrawText(Mask& mask, const std::vector<Glyph>& font, const std::string& text, int gap, int x, int y) {
    for (char ch : text) {
        const Glyph* g = FindGlyph(font, ch);
        if (!g) continue;
        for (size_t row = 0; row < g->rows.size(); row++)
            for (size_t col = 0; col < g->rows[row].size(); col++)
                if (g->rows[row][col] == '#') mask.Put(x + (int)col, y + (int)row);
        x += (int)g->rows[0].size() + gap;
    }
}
