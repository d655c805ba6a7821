// pictures.h - what the picture makers share: a picture of palette indices
// being built, colour picks through the loaded palette, and the sprite writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0, height = 0;
    std::vector<int16_t> cells;  // row-major palette indices, -2 transparent

    Picture() = default;
    Picture(int w, int h, int16_t fill) : width(w), height(h), cells((size_t)w * h, fill) {}
    int16_t& At(int x, int y) { return cells[(size_t)y * width + x]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void Set(int x, int y, int16_t v) {
        if (Inside(x, y)) At(x, y) = v;
    }
};

struct RGB {
    double r, g, b;
};

RGB Mix(RGB a, RGB b, double t);  // a + (b - a) * t
RGB Scale(RGB a, double k);
// The palette entry nearest to a colour (channels clamped to 0..255, rounded).
int16_t Nearest(RGB c);
RGB ColourOf(int16_t index);

// A gradient through evenly spaced or explicitly placed stops.
struct Stop {
    double at;
    RGB colour;
};
RGB Gradient(const std::vector<Stop>& stops, double t);

// A small deterministic hash of integers, 0 .. 2^32 - 1.
uint32_t Hash(uint32_t a, uint32_t b = 0, uint32_t c = 0);
double Hash01(uint32_t a, uint32_t b = 0, uint32_t c = 0);

// Writes the sprite file: runs of four or more equal cells (and every -1)
// as -1, value, count; the rest as literal words. False if it cannot write.
bool WriteSprite(const std::string& path, const Picture& picture);

// Text drawn from rows of a glyph bitmap: '#' set, anything else clear.
struct Glyph {
    char ch;
    std::vector<std::string> rows;
};
const Glyph* FindGlyph(const std::vector<Glyph>& font, char ch);
int TextWidth(const std::vector<Glyph>& font, const std::string& text, int gap);

extern const std::vector<Glyph> LOGO_FONT;   // 7 x 14
extern const std::vector<Glyph> PANEL_FONT;  // 6 x 10
extern const std::vector<Glyph> SMALL_FONT;  // 3 x 5

// A set of cells: which cells of a width x height area a shape covers.
struct Mask {
    int width = 0, height = 0;
    std::vector<uint8_t> set;
    Mask(int w, int h) : width(w), height(h), set((size_t)w * h, 0) {}
    bool Get(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && set[(size_t)y * width + x]; }
    void Put(int x, int y) {
        if (x >= 0 && y >= 0 && x < width && y < height) set[(size_t)y * width + x] = 1;
    }
};
// Marks text's cells in mask with its top-left corner at (x, y); letters
// gap cells apart. Unknown characters are skipped.
void DrawText(Mask& mask, const std::vector<Glyph>& font, const std::string& text, int gap, int x, int y);

Picture MakeTitle();
Picture MakeEnd();
Picture MakeBricks();
Picture MakeFire();
// From an equirectangular photograph (any size ImageMagick's convert reads).
bool MakeEarth(const std::string& source, int width, int height, Picture& out);
