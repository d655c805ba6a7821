// earth.cpp - the globe's texture from an equirectangular photograph.
//
// ImageMagick's convert box-averages the photograph down to the texture size
// and hands it over as a binary PPM; each texel is graded (see Grade), so
// that the oceans, the land, the deserts and the ice come out as distinct
// colours, and takes the nearest palette colour that still shows on the
// globe's night side (see NearestForTerrain).
// Longitude -180 is column 0, north is row 0: u across, v down, as the
// globe samples it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "colour/palette.h"
#include "globe/globe.h"
#include "pictures.h"

static bool ReadPPM(FILE* f, int& width, int& height, std::vector<uint8_t>& pixels) {
    char magic[3] = {0, 0, 0};
    int maxValue = 0;
    if (fscanf(f, "%2s %d %d %d", magic, &width, &height, &maxValue) != 4) return false;
    if (std::string(magic) != "P6" || maxValue != 255 || width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return false;
    fgetc(f);  // the single white-space character after the header
    pixels.resize((size_t)width * height * 3);
    return fread(pixels.data(), 1, pixels.size(), f) == pixels.size();
}

static bool IsIce(RGB c) { return c.r > 170 && c.g > 170 && c.b > 170 && c.b >= c.r - 8 && c.b - c.r < 50; }
static bool IsOcean(RGB c) { return !IsIce(c) && c.b > c.r + 12 && c.b >= c.g; }

// What a texel is, and so which colours it may take on the globe's night side.
enum class Terrain { Ocean, Land, Ice };

static Terrain TerrainOf(RGB c) { return IsIce(c) ? Terrain::Ice : IsOcean(c) ? Terrain::Ocean : Terrain::Land; }

// Oceans: three blues, the lightest (turquoise) along coasts, a middle one
// within two texels of land and over the lighter (shallower) water of the
// photograph, the deepest in the open sea. Land: more saturated and much
// brighter than the photograph, which is dark at this size. Ice: white.
static RGB Grade(RGB c, bool nearLand, bool nearCoast2) {
    switch (TerrainOf(c)) {
    case Terrain::Ice: return c.r + c.g + c.b > 660 ? RGB{255, 255, 255} : RGB{208, 216, 224};
    case Terrain::Ocean: {
        int depth = nearLand ? 0 : nearCoast2 || c.b > 80 ? 1 : 2;
        static const RGB blues[3] = {{0, 191, 223}, {0, 112, 240}, {0, 56, 208}};
        return blues[depth];
    }
    case Terrain::Land: break;
    }
    double mean = (c.r + c.g + c.b) / 3;
    RGB s = {mean + (c.r - mean) * 1.6, mean + (c.g - mean) * 1.6, mean + (c.b - mean) * 1.6};
    auto lift = [](double v) { return v <= 0 ? 0.0 : 255 * std::pow(v / 255, 0.5); };
    // Vegetation (green ahead of red) a little less yellow; deserts keep theirs.
    return {lift(s.r) * (s.g > s.r ? 0.85 : 1.0), lift(s.g), lift(s.b) * 0.8};
}

// The globe draws its side away from the light at GLOBE_DARKEST_LEVEL of the
// ShadeTable: about a tenth of each texel's colour, which for most colours is
// black. So texels take only colours that stay above black there, and of
// those only the ones whose night colour suits the terrain: seas navy or
// teal, land green, olive or grey (not the dim red of browns). The night
// side then shows as a dim but whole disc.
static bool NightColourSuits(RGB night, Terrain terrain) {
    if (night.r + night.g + night.b == 0) return false;
    return terrain == Terrain::Ocean ? night.r == 0 && night.b > 0 : night.g > 0;
}

static int16_t NearestForTerrain(RGB c, Terrain terrain) {
    auto channel = [](double v) { return v < 0 ? 0 : v > 255 ? 255 : (int)std::lround(v); };
    const int r = channel(c.r), g = channel(c.g), b = channel(c.b);
    int best = 1 << 30;
    int16_t result = Nearest(c);
    for (int16_t i = 0; i < PaletteCount; i++) {
        if (!NightColourSuits(ColourOf(ShadeTable[i][GLOBE_DARKEST_LEVEL]), terrain)) continue;
        const RGB p = ColourOf(i);
        const int d = std::abs((int)p.r - r) + std::abs((int)p.g - g) + std::abs((int)p.b - b);
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

bool MakeEarth(const std::string& source, int width, int height, Picture& out) {
    FILE* probe = fopen(source.c_str(), "rb");
    if (!probe) {
        fprintf(stderr, "make_pictures: %s is missing (Debian package xplanet-images)\n", source.c_str());
        return false;
    }
    fclose(probe);
    std::string command = "convert '" + source + "' -scale " + std::to_string(width) + "x" + std::to_string(height) +
                          "! -depth 8 ppm:-";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        fprintf(stderr, "make_pictures: cannot run convert (Debian package imagemagick)\n");
        return false;
    }
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    bool ok = ReadPPM(pipe, w, h, pixels);
    int status = pclose(pipe);
    if (!ok || status != 0 || w != width || h != height) {
        fprintf(stderr, "make_pictures: convert did not turn %s into a %d x %d PPM\n", source.c_str(), width, height);
        return false;
    }
    auto texel = [&](int x, int y) {
        x = (x % width + width) % width;
        y = y < 0 ? 0 : y >= height ? height - 1 : y;
        const uint8_t* p = &pixels[((size_t)y * width + x) * 3];
        return RGB{(double)p[0], (double)p[1], (double)p[2]};
    };
    // Whether land lies within a distance of (x, y): rows clamp, columns wrap.
    auto landWithin = [&](int x, int y, int d) {
        for (int dy = -d; dy <= d; dy++)
            for (int dx = -d; dx <= d; dx++)
                if (!IsOcean(texel(x + dx, y + dy))) return true;
        return false;
    };
    out = Picture(width, height, 0);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            out.At(x, y) = NearestForTerrain(Grade(texel(x, y), landWithin(x, y, 2), landWithin(x, y, 4)),
                                             TerrainOf(texel(x, y)));
    return true;
}
