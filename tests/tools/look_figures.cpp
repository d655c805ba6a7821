// look_figures.cpp - how closely a screenshot of the terminal shows the
// designed picture (scripts/measure-terminal-look.sh).
//
// Usage: look_figures SCREEN.ppm REFERENCE.ppm BACKGROUND
//   SCREEN     the terminal's window and nothing else (binary PPM)
//   REFERENCE  the headless picture of the same moment, 640 x 400 (binary PPM)
//   BACKGROUND the terminal's own background as RRGGBB, a colour the picture
//              never has: the picture is the box of the other pixels
// Prints one line: aspect fill e25 stray strayCells blackCells
//   aspect  the picture's width over its height on screen (designed 1.600)
//   fill    the picture's share of the terminal's limiting side
//   e25     mean RGB distance (0-441) of the picture and the reference, both
//           box-averaged to 80 x 25, so that renderings on different cell
//           grids compare fairly
//   stray   the share of the reference's black cells (80 x 50, with black
//           neighbours all round, so that a resampled edge does not count)
//           where the screen shows a lit pixel
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

bool ReadPpm(const char* path, Image& image) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    int maxValue = 0;
    const bool ok = fscanf(f, "P6 %d %d %d", &image.width, &image.height, &maxValue) == 3 && maxValue == 255 &&
                    image.width > 0 && image.height > 0 && fgetc(f) != EOF;
    if (ok) {
        image.rgb.resize((size_t)image.width * image.height * 3);
        if (fread(image.rgb.data(), 1, image.rgb.size(), f) != image.rgb.size()) image.rgb.clear();
    }
    fclose(f);
    return ok && !image.rgb.empty();
}

// The mean colour of the region's part [x0, x1) x [y0, y1) in its own
// pixels, fractions of pixels counted by their area.
void BoxMean(const Image& image, int rx, int ry, double x0, double x1, double y0, double y1, double out[3]) {
    double sum[3] = {0, 0, 0}, total = 0;
    for (int y = (int)y0; y < (int)std::ceil(y1); y++) {
        const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        for (int x = (int)x0; x < (int)std::ceil(x1); x++) {
            const double w = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
            const uint8_t* p = image.At(rx + x, ry + y);
            for (int c = 0; c < 3; c++) sum[c] += w * p[c];
            total += w;
        }
    }
    for (int c = 0; c < 3; c++) out[c] = total > 0 ? sum[c] / total : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: look_figures SCREEN.ppm REFERENCE.ppm BACKGROUND\n");
        return 2;
    }
    Image screen, reference;
    if (!ReadPpm(argv[1], screen) || !ReadPpm(argv[2], reference)) {
        fprintf(stderr, "look_figures: %s or %s is no binary PPM\n", argv[1], argv[2]);
        return 2;
    }
    if (reference.width != 640 || reference.height != 400) {
        fprintf(stderr, "look_figures: %s is not 640 x 400\n", argv[2]);
        return 2;
    }
    const unsigned long background = strtoul(argv[3], nullptr, 16);
    const uint8_t bg[3] = {(uint8_t)(background >> 16), (uint8_t)(background >> 8), (uint8_t)background};
    int left = screen.width, right = -1, top = screen.height, bottom = -1;
    for (int y = 0; y < screen.height; y++)
        for (int x = 0; x < screen.width; x++) {
            const uint8_t* p = screen.At(x, y);
            if (p[0] == bg[0] && p[1] == bg[1] && p[2] == bg[2]) continue;
            if (x < left) left = x;
            if (x > right) right = x;
            if (y < top) top = y;
            if (y > bottom) bottom = y;
        }
    if (right < 0) {
        printf("0 0 441 1 0 0\n");
        fprintf(stderr, "look_figures: %s shows no picture\n", argv[1]);
        return 1;
    }
    const int w = right - left + 1, h = bottom - top + 1;
    const double aspect = (double)w / h;
    const double fill = std::max((double)w / screen.width, (double)h / screen.height);

    double error = 0;
    for (int gy = 0; gy < 25; gy++)
        for (int gx = 0; gx < 80; gx++) {
            double s[3], r[3];
            BoxMean(screen, left, top, gx * w / 80.0, (gx + 1) * w / 80.0, gy * h / 25.0, (gy + 1) * h / 25.0, s);
            BoxMean(reference, 0, 0, gx * 8, gx * 8 + 8, gy * 16, gy * 16 + 16, r);
            error += std::sqrt((s[0] - r[0]) * (s[0] - r[0]) + (s[1] - r[1]) * (s[1] - r[1]) + (s[2] - r[2]) * (s[2] - r[2]));
        }
    error /= 80 * 25;

    // Black cells of the reference, with black cells all round.
    auto black = [&](int cx, int cy) {
        if (cx < 0 || cy < 0 || cx >= 80 || cy >= 50) return true;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                const uint8_t* p = reference.At(cx * 8 + x, cy * 8 + y);
                if (p[0] | p[1] | p[2]) return false;
            }
        return true;
    };
    const int LIT = 48;  // a channel above this is no black
    int blackCells = 0, stray = 0;
    for (int cy = 0; cy < 50; cy++)
        for (int cx = 0; cx < 80; cx++) {
            bool all = true;
            for (int dy = -1; dy <= 1 && all; dy++)
                for (int dx = -1; dx <= 1 && all; dx++) all = black(cx + dx, cy + dy);
            if (!all) continue;
            blackCells++;
            const int x0 = left + cx * w / 80, x1 = left + (cx + 1) * w / 80;
            const int y0 = top + cy * h / 50, y1 = top + (cy + 1) * h / 50;
            bool lit = false;
            for (int y = y0; y < y1 && !lit; y++)
                for (int x = x0; x < x1 && !lit; x++) {
                    const uint8_t* p = screen.At(x, y);
                    lit = p[0] > LIT || p[1] > LIT || p[2] > LIT;
                }
            stray += lit;
        }
    printf("%.3f %.2f %.2f %.3f %d %d\n", aspect, fill, error, blackCells ? (double)stray / blackCells : 0.0, stray,
           blackCells);
    return 0;
}
