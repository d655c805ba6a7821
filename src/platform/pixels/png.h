// png.h - PNG pictures of console colours.
//
// EncodeIndexedPng makes a palette PNG (bit depth 4 for up to 16 colours,
// 8 otherwise) from one palette index per pixel, row-major; zlib compresses
// the image data. What the pictures promise is their pixels: the same cells
// give the same decoded image everywhere, while the compressed bytes may
// differ between zlib versions, so nothing compares PNG files byte for byte.
#pragma once
#include <cstdint>
#include <vector>

// pixels: width * height palette indices below paletteSize (1 ... 256);
// palette: paletteSize RGB triples.
std::vector<uint8_t> EncodeIndexedPng(int width, int height, const uint8_t* pixels, const uint8_t (*palette)[3],
                                      int paletteSize);
