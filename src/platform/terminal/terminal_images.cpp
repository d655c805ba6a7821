// terminal_images.cpp - the kitty graphics protocol and sixel images of frames.
#include "platform/terminal/terminal_images.h"

#include <algorithm>
#include <vector>

#include "platform/console_colours.h"
#include "platform/pixels/cell_pixels.h"

// Turns a frame's console cells into the bytes of one image for the kitty or sixel protocol. The
// layout comes first: it picks the whole scale and the top-left cell, and the encoders then draw
// at that scale. Neither encoder moves the cursor, so it must already stand on the layout's cell
// when their bytes go out. Both only append to the caller's string, and no state is kept between
// frames.
PixelLayout ChoosePixelLayout(int columns, int rows, int cellWidth, int cellHeight, ImageProtocol protocol) {
    PixelLayout layout;
    if (cellWidth <= 0 || cellHeight <= 0 || columns <= 0 || rows <= 0) return layout;
    // With a single row sixel has no usable height, so the scale becomes 0 and the picture does
    // not fit.
    const int usableRows = protocol == ImageProtocol::Sixel ? rows - 1 : rows;
    const int width = columns * cellWidth, height = usableRows * cellHeight;
    // Both divisions round down and the smaller one wins, so the picture stays inside the area in
    // both directions.
    const int scale = std::min(width / PictureWidth(1), height / PictureHeight(1));
    if (scale < 1) return layout;
    layout.fits = true;
    layout.scale = scale;
    const int left = (width - PictureWidth(scale)) / 2, top = (height - PictureHeight(scale)) / 2;
    // A left margin of 13 pixels with cells 10 wide gives column 1 and, for kitty, offset 3. Sixel
    // drops those 3 pixels and starts at the cell's edge.
    layout.column = left / cellWidth;
    layout.row = top / cellHeight;
    if (protocol == ImageProtocol::Kitty) {
        layout.offsetX = left % cellWidth;
        layout.offsetY = top % cellHeight;
    }
    return layout;
}

void AppendBase64(std::string& out, const uint8_t* bytes, size_t length) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    // Three bytes make 24 bits, sent as four digits of 6 bits, highest first. Testing i + 3 avoids
    // length - 3, which would wrap around for short input.
    for (; i + 3 <= length; i += 3) {
        const uint32_t v = (uint32_t)bytes[i] << 16 | (uint32_t)bytes[i + 1] << 8 | bytes[i + 2];
        out += digits[v >> 18], out += digits[(v >> 12) & 63], out += digits[(v >> 6) & 63], out += digits[v & 63];
    }
    // A leftover byte fills two digits, its missing bits zero: 0x4D becomes "TQ==". Two leftover
    // bytes fill three digits and take one "=".
    if (length - i == 1) {
        const uint32_t v = (uint32_t)bytes[i] << 16;
        out += digits[v >> 18], out += digits[(v >> 12) & 63], out += "==";
    } else if (length - i == 2) {
        const uint32_t v = (uint32_t)bytes[i] << 16 | (uint32_t)bytes[i + 1] << 8;
        out += digits[v >> 18], out += digits[(v >> 12) & 63], out += digits[(v >> 6) & 63], out += '=';
    }
}

void AppendKittyImage(std::string& out, const ConsoleModel& model, const PixelLayout& layout) {
    const std::vector<uint8_t> png = EncodeCellsPng(model.cells, layout.scale);
    std::string data;
    AppendBase64(data, png.data(), png.size());
    const size_t chunk = 4096;
    // The test for at == 0 lets the first chunk go out even when data is empty. 10,000 characters
    // go as 4096, 4096 and 1808, with m=1, m=1 and m=0. As 4096 is a multiple of 4, no group of
    // four digits is split.
    for (size_t at = 0; at < data.size() || at == 0; at += chunk) {
        const bool last = at + chunk >= data.size();
        out += "\x1b_G";
        // Only the first chunk carries the image's keys; the later ones carry just m and their
        // data.
        if (at == 0) {
            out += "a=T,f=100,i=1,p=1,q=2,C=1";
            if (layout.offsetX > 0) out += ",X=" + std::to_string(layout.offsetX);
            if (layout.offsetY > 0) out += ",Y=" + std::to_string(layout.offsetY);
            out += ',';
        }
        out += last ? "m=0;" : "m=1;";
        out.append(data, at, chunk);
        out += "\x1b\\";
        if (last) break;
    }
}

static void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

// A run of one sixel character: repeated, or "!" count character when shorter.
static void AppendSixelRun(std::string& out, char c, int count) {
    // Four characters shrink to three as "!4" and the character; at three both ways are equally
    // long.
    if (count > 3) {
        out += '!';
        AppendNumber(out, count);
        out += c;
    } else {
        out.append((size_t)count, c);
    }
}

void AppendSixelImage(std::string& out, const ConsoleModel& model, int scale) {
    const int width = PictureWidth(scale), height = PictureHeight(scale);
    // One byte per pixel, holding its colour number. It indexes the 16 rows of bits below, so it
    // must stay under 16.
    std::vector<uint8_t> pixels((size_t)width * height);
    DrawCellColours(model.cells, scale, pixels.data());
    // DCS P1=0 P2=1 (pixels not drawn stay as they are) q; raster attributes
    // "Pan;Pad;Ph;Pv: one-to-one pixels, the image's size.
    out += "\x1bP0;1;0q\"1;1;";
    AppendNumber(out, width);
    out += ';';
    AppendNumber(out, height);
    // The registers, in percent as sixel has them.
    for (int c = 0; c < 16; c++) {
        // Adding 127 before the division rounds to the nearest per cent: 255 gives 100 and 128
        // gives 50.
        const ConsoleRGB& rgb = CONSOLE_COLOURS[c];
        out += '#';
        AppendNumber(out, c);
        out += ";2;";
        AppendNumber(out, (rgb.red * 100 + 127) / 255);
        out += ';';
        AppendNumber(out, (rgb.green * 100 + 127) / 255);
        out += ';';
        AppendNumber(out, (rgb.blue * 100 + 127) / 255);
    }
    // One row of column patterns for each colour, cleared and used again for every band.
    std::vector<uint8_t> bits((size_t)16 * width);
    for (int top = 0; top < height; top += 6) {
        std::fill(bits.begin(), bits.end(), 0);
        bool present[16] = {};
        // The last band may have fewer than six rows; the bits of its missing rows stay 0.
        for (int r = 0; r < 6 && top + r < height; r++) {
            const uint8_t* row = &pixels[(size_t)(top + r) * width];
            for (int x = 0; x < width; x++) {
                // The band's top row is bit 0. A column with the colour in rows 0 and 2 holds 5
                // and is sent as 63 + 5, the letter D.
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
            AppendNumber(out, c);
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
        // Moves to the next band, and is left out after the last, where nothing follows.
        if (top + 6 < height) out += '-';
    }
    out += "\x1b\\";
}
