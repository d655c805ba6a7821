// kitty.cpp - frames as kitty graphics protocol images (images.h).
#include <vector>

#include "platform/pixels/cell_pixels.h"
#include "platform/terminal/images.h"
#include "platform/cellfit/numbers.h"

// Three bytes become four digits of six bits each; one or two bytes left over are padded with zero
// bits and "=". The single byte 0x4D gives the values 19 and 16, so "TQ==". Empty input appends
// nothing.
void AppendBase64(std::string& out, const uint8_t* bytes, size_t length) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t v = (uint32_t)bytes[i] << 16 | (uint32_t)bytes[i + 1] << 8 | bytes[i + 2];
        out += digits[v >> 18], out += digits[(v >> 12) & 63], out += digits[(v >> 6) & 63], out += digits[v & 63];
    }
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
    // 4096 is a multiple of 4, so no chunk splits a base64 group. The test for 0 sends one chunk
    // even when there is no data.
    for (size_t at = 0; at < data.size() || at == 0; at += chunk) {
        const bool last = at + chunk >= data.size();
        out += "\x1b_G";
        // Only the first chunk describes the image; the ones after it carry just m and their data.
        if (at == 0) {
            out += "a=T,f=100,i=1,p=1,q=2,C=1";
            if (layout.offsetX > 0) out += ",X=", AppendNumber(out, (uint32_t)layout.offsetX);
            if (layout.offsetY > 0) out += ",Y=", AppendNumber(out, (uint32_t)layout.offsetY);
            out += ',';
        }
        // m=1 announces another chunk: 10000 digits go as 4096, 4096 and 1808, with m=1, 1 and 0.
        // Exactly 4096 go as one chunk with m=0.
        out += last ? "m=0;" : "m=1;";
        // append stops at the end of data, so the last chunk may be short.
        out.append(data, at, chunk);
        out += "\x1b\\";
        if (last) break;
    }
}

// Each image replaces the one before (image 1, placement 1), which stays
// until it is deleted.
extern const ImageProtocol KittyImages = {0, true, AppendKittyImage, KITTY_DELETE_IMAGE};
