// headless_inflate.h - a small zlib/deflate decoder and PNG reader for tests
// of the PNG writer: stored, fixed-code and dynamic-code blocks (RFC 1950,
// 1951), checked against the Adler-32 and chunk CRCs as a real reader does.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/png.h"

namespace headless {

// Unpacks a zlib stream bit by bit and, on top of that, turns a palette PNG into a palette and one
// index per pixel. ReadPalettePng walks the chunks, joins the compressed data, hands it to Inflate
// and then cuts the result into rows. Inflater keeps one read position that its block decoders
// share, so fields must be read in stream order and an object serves one stream. Errors travel
// back as false, with the reason in why.
class Inflater {
public:
    Inflater(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Decodes a zlib stream; false with why on any error.
    bool Zlib(std::vector<uint8_t>& out, std::string& why) {
        // Six bytes are the two header bytes plus the four of the checksum. The header read as a
        // big-endian number must divide by 31, the low four bits must name deflate, and a stream
        // that asks for a preset dictionary is refused.
        if (size_ < 6 || (data_[0] & 15) != 8 || ((data_[0] << 8) | data_[1]) % 31 != 0 || (data_[1] & 0x20)) {
            why = "bad zlib header";
            return false;
        }
        at_ = 2;
        bool last = false;
        while (!last) {
            last = Bits(1);
            const int type = Bits(2);
            bool ok = type == 0 ? Stored(out) : type == 1 ? Fixed(out) : type == 2 ? Dynamic(out) : false;
            // Bits yields 0 once the input is used up, which can pass for real data, so overrun_
            // has to be looked at even when the block decoder reports success. Type 3 is reserved
            // and fails here too.
            if (!ok || overrun_) {
                why = "bad deflate block of type " + std::to_string(type);
                return false;
            }
        }
        bitCount_ = 0;  // the Adler-32 starts at the next byte
        if (at_ + 4 > size_) {
            why = "no Adler-32";
            return false;
        }
        // The checksum is stored with its high byte first, unlike the low-first length fields of a
        // stored block.
        const uint32_t adler = (uint32_t)data_[at_] << 24 | data_[at_ + 1] << 16 | data_[at_ + 2] << 8 | data_[at_ + 3];
        if (adler != Adler32(out.data(), out.size())) {
            why = "Adler-32 mismatch";
            return false;
        }
        return true;
    }

private:
    // A canonical code needs no explicit code words: counts[len] says how many codes have that
    // length, and symbols lists the coded symbols by length, then by value.
    struct Huffman {
        uint16_t counts[16] = {};
        std::vector<uint16_t> symbols;
    };

    // Takes the lowest bit first: from byte 0x05 (binary 101), Bits(1) gives 1 and the next
    // Bits(2) gives 2, a last block of type 2. With n = 0 it reads nothing and returns 0, which
    // the codes without extra bits rely on.
    int Bits(int n) {
        int value = 0;
        for (int i = 0; i < n; i++) {
            if (bitCount_ == 0) {
                if (at_ >= size_) {
                    overrun_ = true;
                    return 0;
                }
                bitBuffer_ = data_[at_++];
                bitCount_ = 8;
            }
            value |= (bitBuffer_ & 1) << i;
            bitBuffer_ >>= 1;
            bitCount_--;
        }
        return value;
    }

    // Sorts symbols by counting. Lengths {2, 1, 3, 3} give counts of 1, 1 and 2 for lengths 1 to
    // 3, offsets 0, 1 and 2, and so the symbols {1, 0, 2, 3}.
    static void Build(Huffman& h, const uint8_t* lengths, int n) {
        memset(h.counts, 0, sizeof h.counts);
        for (int i = 0; i < n; i++) h.counts[lengths[i]]++;
        // Length 0 means the symbol has no code. Left in, those symbols would push the offset of
        // length 1 away from 0.
        h.counts[0] = 0;
        uint16_t offsets[16] = {};
        for (int len = 1; len < 16; len++) offsets[len] = offsets[len - 1] + h.counts[len - 1];
        h.symbols.assign(n, 0);
        for (int i = 0; i < n; i++)
            if (lengths[i]) h.symbols[offsets[lengths[i]]++] = (uint16_t)i;
    }

    // Here first is the lowest code of the current length and index the place of its symbol. With
    // the symbols {1, 0, 2, 3} from lengths {2, 1, 3, 3}, the bits 1, 0 miss at length 1, then
    // give code 2 against first 2 and index 1, which is symbol 0.
    int Decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; len++) {
            code |= Bits(1);
            const int count = h.counts[len];
            if (code - count < first) return h.symbols[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
            if (overrun_) return -1;
        }
        return -1;
    }

    bool Stored(std::vector<uint8_t>& out) {
        // The rest of the current byte is padding, as the length field starts on a byte boundary.
        bitCount_ = 0;
        if (at_ + 4 > size_) return false;
        const unsigned length = data_[at_] | data_[at_ + 1] << 8, check = data_[at_ + 2] | data_[at_ + 3] << 8;
        at_ += 4;
        // The second field is the complement of the first: length 5 is stored as 05 00 FA FF.
        if ((length ^ 0xFFFF) != check || at_ + length > size_) return false;
        out.insert(out.end(), data_ + at_, data_ + at_ + length);
        at_ += length;
        return true;
    }

    // Symbols below 256 are bytes, 256 ends the block, and higher ones start a copy. Symbol 266
    // has table index 9, base 13 and one extra bit, so it means length 13 or 14. The extra length
    // bits, the distance code and its extra bits follow in that order.
    bool Codes(std::vector<uint8_t>& out, const Huffman& lengths, const Huffman& distances) {
        static const uint16_t lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const uint8_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const uint16_t distanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                  33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                  1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const uint8_t distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                  6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int symbol = Decode(lengths);
            if (symbol < 0) return false;
            if (symbol < 256) {
                out.push_back((uint8_t)symbol);
                continue;
            }
            if (symbol == 256) return true;
            symbol -= 257;
            // 286 and 287 have codes in the fixed table but stand for no length.
            if (symbol >= 29) return false;
            const int length = lengthBase[symbol] + Bits(lengthExtra[symbol]);
            const int d = Decode(distances);
            if (d < 0 || d >= 30) return false;
            const size_t distance = distanceBase[d] + Bits(distanceExtra[d]);
            if (distance > out.size()) return false;
            // Copying byte by byte lets the source overlap the output: after "a", distance 1 and
            // length 4 append "aaaa". The size grows with each byte, so the source moves along
            // too.
            for (int i = 0; i < length; i++) out.push_back(out[out.size() - distance]);
        }
    }

    bool Fixed(std::vector<uint8_t>& out) {
        uint8_t lengths[288 + 30];
        // All 288 symbols take part although the last two are unusable: without them the 9-bit
        // codes would start at a different value.
        for (int i = 0; i < 288; i++) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        for (int i = 0; i < 30; i++) lengths[288 + i] = 5;
        Huffman literal, distance;
        Build(literal, lengths, 288);
        Build(distance, lengths + 288, 30);
        return Codes(out, literal, distance);
    }

    bool Dynamic(std::vector<uint8_t>& out) {
        static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        // The maxima are 288 and 32, which together just fill the 320 entries of lengths.
        const int literals = Bits(5) + 257, distances = Bits(5) + 1, codeLengths = Bits(4) + 4;
        uint8_t lengths[320] = {};
        for (int i = 0; i < codeLengths; i++) lengths[order[i]] = (uint8_t)Bits(3);
        Huffman lengthCode;
        Build(lengthCode, lengths, 19);
        memset(lengths, 0, sizeof lengths);
        int n = 0;
        // Both tables are sent as one run of lengths, so a repeat may cross from the literals into
        // the distances. Symbol 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10
        // zeros and 18 writes 11 to 138.
        while (n < literals + distances) {
            int symbol = Decode(lengthCode);
            if (symbol < 0) return false;
            if (symbol < 16) {
                lengths[n++] = (uint8_t)symbol;
                continue;
            }
            int repeat, value = 0;
            if (symbol == 16) {
                if (n == 0) return false;
                value = lengths[n - 1];
                repeat = 3 + Bits(2);
            } else {
                repeat = symbol == 17 ? 3 + Bits(3) : 11 + Bits(7);
            }
            if (n + repeat > literals + distances) return false;
            while (repeat--) lengths[n++] = (uint8_t)value;
        }
        Huffman literal, distance;
        Build(literal, lengths, literals);
        Build(distance, lengths + literals, distances);
        return Codes(out, literal, distance);
    }

    // Borrowed, so the input must outlive the Inflater.
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    // The next unread bit is the lowest of bitBuffer_, and at_ already points past the byte it
    // came from.
    int bitBuffer_ = 0, bitCount_ = 0;
    bool overrun_ = false;
};

// Pass out empty: output is appended, and both the copy distances and the checksum take in
// whatever it already holds.
inline bool Inflate(const std::vector<uint8_t>& zlib, std::vector<uint8_t>& out, std::string& why) {
    Inflater inflater(zlib.data(), zlib.size());
    return inflater.Zlib(out, why);
}

struct PngImage {
    uint32_t width = 0, height = 0;
    int depth = 0, colourType = 0;
    std::vector<uint8_t> palette;  // RGB triples
    std::vector<uint8_t> indices;  // one palette index per pixel
};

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
        // Length, type and CRC take 12 bytes even when the body is empty.
        if (file.size() - at < 12) {
            why = "chunk cut short";
            return false;
        }
        const uint32_t length = BigEndian32(&file[at]);
        if (file.size() - at - 12 < length) {
            why = "chunk body cut short";
            return false;
        }
        const std::string type(file.begin() + at + 4, file.begin() + at + 8);
        const uint8_t* body = &file[at + 8];
        // The CRC covers the four type bytes and the body, but not the length field.
        if (Crc32(&file[at + 4], length + 4) != BigEndian32(body + length)) {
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
            // The IDAT bodies form one zlib stream that may be split anywhere, so they are joined
            // before inflating.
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
    std::vector<uint8_t> raw;
    if (!Inflate(data, raw, why)) return false;
    // At depth 4 two pixels share a byte and an odd width is padded: 5 pixels take 3 bytes, or 4
    // with the filter byte in front of each row.
    const size_t rowBytes = image.depth == 8 ? image.width : (image.width + 1) / 2;
    if (raw.size() != (rowBytes + 1) * image.height) {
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
        // The left pixel of a pair sits in the high half: byte 0xA3 gives index 10, then 3.
        for (uint32_t x = 0; x < image.width; x++)
            image.indices.push_back(image.depth == 8 ? row[1 + x] : (row[1 + x / 2] >> (x % 2 ? 0 : 4)) & 15);
    }
    return true;
}

}  // namespace headless
