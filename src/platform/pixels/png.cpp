// png.cpp - PNG encoding: the chunks around a zlib stream.
//
// The WebAssembly build has no zlib (VORPALINE_PNG_STORED): there the image
// data goes into stored (uncompressed) deflate blocks, which every PNG
// reader takes; the pictures are larger, their pixels the same.
#include "platform/pixels/png.h"

#include <algorithm>

#ifndef VORPALINE_PNG_STORED
#include <zlib.h>
#endif

namespace {

#ifdef VORPALINE_PNG_STORED
uint32_t crc32(uint32_t crc, const uint8_t* bytes, size_t size) {
    static uint32_t table[256];
    if (!table[1])
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    crc = ~crc;
    for (size_t i = 0; i < size; i++) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// A zlib stream of stored blocks (at most 65,535 bytes each) and the Adler-32 of the data.
std::vector<uint8_t> ZlibStream(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        out.push_back(at + n == raw.size() ? 1 : 0);
        out.push_back((uint8_t)n);
        out.push_back((uint8_t)(n >> 8));
        out.push_back((uint8_t)~n);
        out.push_back((uint8_t)(~n >> 8));
        out.insert(out.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t adler = b << 16 | a;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((uint8_t)(adler >> shift));
    return out;
}
#else
std::vector<uint8_t> ZlibStream(const std::vector<uint8_t>& raw) {
    // Cell pictures are long runs: the best compression costs little here.
    uLongf packedSize = compressBound(raw.size());
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), raw.size(), Z_BEST_COMPRESSION) != Z_OK) return {};
    packed.resize(packedSize);
    return packed;
}
#endif

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((uint8_t)(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& body) {
    Put32(out, (uint32_t)body.size());
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, (uint32_t)crc32(0, out.data() + start, (unsigned)(out.size() - start)));
}

}  // namespace

std::vector<uint8_t> EncodeIndexedPng(int width, int height, const uint8_t* pixels, const uint8_t (*palette)[3],
                                      int paletteSize) {
    const int depth = paletteSize <= 16 ? 4 : 8;
    const size_t rowBytes = depth == 4 ? ((size_t)width + 1) / 2 : (size_t)width;
    std::vector<uint8_t> raw;
    raw.reserve((rowBytes + 1) * height);
    for (int y = 0; y < height; y++) {
        raw.push_back(0);  // filter: none
        const uint8_t* row = pixels + (size_t)y * width;
        if (depth == 8) {
            raw.insert(raw.end(), row, row + width);
        } else {
            for (int x = 0; x < width; x += 2)
                raw.push_back((uint8_t)(row[x] << 4 | (x + 1 < width ? row[x + 1] & 15 : 0)));
        }
    }

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Put32(header, (uint32_t)width);
    Put32(header, (uint32_t)height);
    header.push_back((uint8_t)depth);
    header.push_back(3);  // palette colour
    header.push_back(0);  // deflate
    header.push_back(0);  // adaptive filtering
    header.push_back(0);  // not interlaced
    PutChunk(png, "IHDR", header);
    std::vector<uint8_t> colours;
    for (int i = 0; i < paletteSize; i++) colours.insert(colours.end(), palette[i], palette[i] + 3);
    PutChunk(png, "PLTE", colours);
    const std::vector<uint8_t> packed = ZlibStream(raw);
    if (packed.empty()) return {};
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}
