// png.h - PNG pictures of console colours, with our own zlib stream.
//
// EncodeIndexedPng makes a palette PNG (bit depth 4 for up to 16 colours,
// 8 otherwise) from one palette index per pixel, row-major. The image data
// goes through ZlibCompress: one deflate block with the fixed Huffman codes
// and greedy LZ77 matching, which suits the long runs of cell pictures.
// Crc32 and Adler32 are the checksums PNG and zlib need.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc = 0);
uint32_t Adler32(const uint8_t* data, size_t length, uint32_t adler = 1);

// A complete zlib stream (RFC 1950) holding data.
std::vector<uint8_t> ZlibCompress(const uint8_t* data, size_t length);

// pixels: width * height palette indices below paletteSize (1 ... 256);
// palette: paletteSize RGB triples.
std::vector<uint8_t> EncodeIndexedPng(int width, int height, const uint8_t* pixels, const uint8_t (*palette)[3],
                                      int paletteSize);
