// sixel.cpp - frames as sixel images (images.h).
#include <algorithm>
#include <vector>

#include "platform/console_colours.h"
#include "platform/pixels/cell_pixels.h"
#include "platform/terminal/images.h"
#include "platform/cellfit/numbers.h"

// A run of one sixel character: repeated, or "!" count character when shorter.
static void AppendSixelRun(std::string& out, char c, int count) {
    if (count > 3) {
        out += '!';
        AppendNumber(out, (uint32_t)count);
        out += c;
    } else {
        out.append((size_t)count, c);
    }
}

void AppendSixelImage(std::string& out, const ConsoleModel& model, int scale) {
    const int width = PictureWidth(scale), height = PictureHeight(scale);
    std::vector<uint8_t> pixels((size_t)width * height);
    DrawCellColours(model.cells, scale, pixels.data());
    // DCS P1=0 P2=1 (pixels not drawn stay as they are) q; raster attributes
    // "Pan;Pad;Ph;Pv: one-to-one pixels, the image's size.
    out += "\x1bP0;1;0q\"1;1;";
    AppendNumber(out, (uint32_t)width);
    out += ';';
    AppendNumber(out, (uint32_t)height);
    // The registers, in percent as sixel has them.
    for (int c = 0; c < 16; c++) {
        const ConsoleRGB& rgb = CONSOLE_COLOURS[c];
        out += '#';
        AppendNumber(out, (uint32_t)c);
        out += ";2;";
        AppendNumber(out, (uint32_t)(rgb.red * 100 + 127) / 255);
        out += ';';
        AppendNumber(out, (uint32_t)(rgb.green * 100 + 127) / 255);
        out += ';';
        AppendNumber(out, (uint32_t)(rgb.blue * 100 + 127) / 255);
    }
    std::vector<uint8_t> bits((size_t)16 * width);
    for (int top = 0; top < height; top += 6) {
        std::fill(bits.begin(), bits.end(), 0);
        bool present[16] = {};
        for (int r = 0; r < 6 && top + r < height; r++) {
            const uint8_t* row = &pixels[(size_t)(top + r) * width];
            for (int x = 0; x < width; x++) {
                bits[(size_t)row[x] * width + x] |= (uint8_t)(1 << r);
                present[row[x]] = true;
            }
        }
        bool first = true;
        for (int c = 0; c < 16; c++) {
            if (!present[c]) continue;
            if (!first) out += '$';  // back to the band's start for the next colour
            first = false;
            out += '#';
            AppendNumber(out, (uint32_t)c);
            const uint8_t* line = &bits[(size_t)c * width];
            int end = width;
            while (end > 0 && line[end - 1] == 0) end--;  // nothing to draw at the end
            for (int x = 0; x < end;) {
                int run = 1;
                while (x + run < end && line[x + run] == line[x]) run++;
                AppendSixelRun(out, (char)(63 + line[x]), run);
                x += run;
            }
        }
        if (top + 6 < height) out += '-';
    }
    out += "\x1b\\";
}

static void EncodeSixelFrame(std::string& out, const ConsoleModel& model, const PixelLayout& layout) {
    AppendSixelImage(out, model, layout.scale);
}

// An image that reaches the bottom row scrolls the screen; each new one is
// drawn over the one before, which clearing the screen erases.
extern const ImageProtocol SixelImages = {1, false, EncodeSixelFrame, nullptr};
