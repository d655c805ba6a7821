// data_files.h - the bytes of small palette and sprite files for tests and
// benchmarks, in the formats the demo's loaders read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace support {

struct PaletteEntry {
    uint8_t glyph, attribute, red, green, blue;
};

// A palette file: the entry count (little-endian 16-bit; `count` if given,
// else the entries'), then glyph, attribute, red, green, blue per entry.
inline std::string PaletteFileBytes(const std::vector<PaletteEntry>& entries, int count = -1) {
    const int n = count < 0 ? (int)entries.size() : count;
    std::string bytes = {(char)(n & 0xFF), (char)((n >> 8) & 0xFF)};
    for (const PaletteEntry& e : entries)
        bytes += {(char)e.glyph, (char)e.attribute, (char)e.red, (char)e.green, (char)e.blue};
    return bytes;
}

// A sprite file: width, height, then the cell stream, each a little-endian
// 16-bit word as given (-1 starts a run: -1, value, count).
inline std::string SpriteFileBytes(int width, int height, const std::vector<int>& words) {
    std::string bytes;
    auto word = [&](int w) {
        bytes += (char)(w & 0xFF);
        bytes += (char)((w >> 8) & 0xFF);
    };
    word(width);
    word(height);
    for (int w : words) word(w);
    return bytes;
}

}  // namespace support
