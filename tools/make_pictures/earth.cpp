// earth.cpp - the globe's texture from an equirectangular photograph.
//
// ImageMagick's convert box-averages the photograph down to the texture size
// and hands it over as a binary PPM; each texel then takes its nearest
// palette colour after a little grading (see Grade), so that the oceans,
// the land, the deserts and the ice come out as distinct palette colours.
// Longitude -180 is column 0, north is row 0: u across, v down, as the
// globe samples it.
#include <cmath>
#include <cstdio>
#include <string>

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

// Oceans: three blues, the shallowest along coasts and over the lighter
// (shallower) water of the photograph, the deepest in the open sea. Land:
// more saturated and brighter than the photograph, which is dark at this
// size. Ice: white.
static RGB Grade(RGB c, bool nearLand, bool nearCoast2) {
    if (IsIce(c)) return c.r + c.g + c.b > 660 ? RGB{255, 255, 255} : RGB{208, 216, 224};
    if (IsOcean(c)) {
        int depth = nearLand ? 0 : nearCoast2 || c.b > 80 ? 1 : 2;
        static const RGB blues[3] = {{0, 80, 176}, {0, 40, 150}, {0, 0, 128}};
        return blues[depth];
    }
    double mean = (c.r + c.g + c.b) / 3;
    RGB s = {mean + (c.r - mean) * 1.5, mean + (c.g - mean) * 1.5, mean + (c.b - mean) * 1.5};
    auto lift = [](double v) { return v <= 0 ? 0.0 : 255 * std::pow(v / 255, 0.75); };
    return {lift(s.r), lift(s.g), lift(s.b) * 0.9};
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
            out.At(x, y) = Nearest(Grade(texel(x, y), landWithin(x, y, 1), landWithin(x, y, 2)));
    return true;
}
