// png_reader.h - reads back the palette PNGs the program writes, as a real
// reader does: signature, every chunk's CRC, the zlib stream (through zlib).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

// Decodes an indexed-colour PNG held in memory into its palette and one index per pixel. One pass
// over the chunks checks each CRC, takes the header and palette, and gathers the compressed bytes;
// only after IEND are these inflated and the rows unpacked. The first failure returns false with
// the reason in `why`, and the image may then be partly filled.
struct PngImage {
    uint32_t width = 0, height = 0;
    int depth = 0, colourType = 0;
    std::vector<uint8_t> palette;  // RGB triples
    std::vector<uint8_t> indices;  // one palette index per pixel
};

// The first byte is widened to unsigned because 128 or more shifted by 24 does not fit an int.
// Bytes 0, 0, 1, 44 give 256 + 44 = 300.
inline uint32_t BigEndian32(const uint8_t* p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Reads a palette PNG of bit depth 4 or 8 with filter type 0 rows (what
// our writer makes), checking every chunk's CRC.
inline bool ReadPalettePng(const std::vector<uint8_t>& file, PngImage& image, std::string& why) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || memcmp(file.data(), signature, 8) != 0) {
        why = "no PNG signature";
        return false;
    }
    std::vector<uint8_t> data;
    bool ended = false;
    for (size_t at = 8; at < file.size() && !ended;) {
        // A chunk is at least 12 bytes: length, type and CRC of 4 each, around a body that may be
        // empty.
        if (file.size() - at < 12) {
            why = "chunk cut short";
            return false;
        }
        const uint32_t length = BigEndian32(&file[at]);
        // Subtracting from what is left, rather than adding to `length`, keeps a huge length from
        // wrapping round.
        if (file.size() - at - 12 < length) {
            why = "chunk body cut short";
            return false;
        }
        const std::string type(file.begin() + at + 4, file.begin() + at + 8);
        const uint8_t* body = &file[at + 8];
        // The CRC covers the type and the body but not the length field, hence the start at +4 and
        // the 4 extra bytes.
        if (crc32(0, &file[at + 4], length + 4) != BigEndian32(body + length)) {
            why = "CRC mismatch in " + type;
            return false;
        }
        if (type == "IHDR") {
            image.width = BigEndian32(body);
            image.height = BigEndian32(body + 4);
            image.depth = body[8];
            image.colourType = body[9];
            if (body[10] != 0 || body[11] != 0 || body[12] != 0) {
                why = "unexpected IHDR methods";
                return false;
            }
        } else if (type == "PLTE") {
            image.palette.assign(body, body + length);
        } else if (type == "IDAT") {
            // The image data may be split over several IDAT chunks, which together form one zlib
            // stream.
            data.insert(data.end(), body, body + length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    if (!ended || image.colourType != 3 || (image.depth != 4 && image.depth != 8)) {
        why = "not a palette PNG of depth 4 or 8 with an IEND";
        return false;
    }
    // Rows start on a whole byte, so at depth 4 a width of 5 takes (5 + 1) / 2 = 3 bytes.
    const size_t rowBytes = image.depth == 8 ? image.width : (image.width + 1) / 2;
    // Each row has a filter byte in front. The spare byte at the end lets a stream that is one
    // byte too long inflate, so that the size check below reports it.
    std::vector<uint8_t> raw((rowBytes + 1) * image.height + 1);
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, data.data(), data.size()) != Z_OK) {
        why = "image data is no complete zlib stream";
        return false;
    }
    if (rawSize != (rowBytes + 1) * image.height) {
        why = "image data of the wrong size";
        return false;
    }
    image.indices.clear();
    for (uint32_t y = 0; y < image.height; y++) {
        const uint8_t* row = &raw[y * (rowBytes + 1)];
        if (row[0] != 0) {
            why = "unexpected row filter";
            return false;
        }
        // At depth 4 the left pixel is in the high half of the byte: 0x2A gives 2, then 10.
        for (uint32_t x = 0; x < image.width; x++)
            image.indices.push_back(image.depth == 8 ? row[1 + x] : (row[1 + x / 2] >> (x % 2 ? 0 : 4)) & 15);
    }
    return true;
}

