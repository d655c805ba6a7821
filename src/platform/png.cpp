// png.cpp - PNG encoding: CRC-32, Adler-32, a small deflate, the chunks.
#include "platform/png.h"

#include <cstring>

// Turns palette indices into a complete PNG in memory. EncodeIndexedPng packs the rows, each
// behind a filter byte, and hands them to ZlibCompress, which finds repeats through hash chains,
// sends symbols through one BitWriter and ends with the Adler-32 of the uncompressed input.
// PutChunk then frames each part with its length and CRC-32. Calls share no state except the CRC
// table, which is filled once on first use.
uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc) {
    static uint32_t table[256];
    static const bool ready = [] {
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            // The polynomial is bit-reversed to match bytes taken lowest bit first, hence the
            // right shift.
            for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return true;
    }();
    (void)ready;
    // Inverting here and on return lets a finished CRC be passed back in to continue over more
    // bytes.
    crc = ~crc;
    for (size_t i = 0; i < length; i++) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t Adler32(const uint8_t* data, size_t length, uint32_t adler) {
    // a sums the bytes and b sums the values of a: from 1, the single byte 97 gives a = 98 and b =
    // 98.
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (length > 0) {
        size_t block = length < 5552 ? length : 5552;  // no overflow of b within a block
        length -= block;
        while (block--) {
            a += *data++;
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return b << 16 | a;
}

namespace {

// Bits go out least significant first, as deflate packs them.
struct BitWriter {
    // Held by reference: the vector must outlive the writer, and bytes pushed to it directly
    // belong before the first Put or after Flush.
    std::vector<uint8_t>& out;
    uint32_t buffer = 0;
    int count = 0;

    // At most 7 bits wait between calls, so n up to 25 fits the buffer. Bits set above n would
    // corrupt the next value.
    void Put(uint32_t bits, int n) {
        buffer |= bits << count;
        count += n;
        while (count >= 8) {
            out.push_back((uint8_t)buffer);
            buffer >>= 8;
            count -= 8;
        }
    }
    // Huffman codes are sent most significant bit first.
    void PutCode(uint32_t code, int n) {
        uint32_t reversed = 0;
        // For example, the 5-bit code 00001 becomes 10000, which Put then sends lowest bit first.
        for (int i = 0; i < n; i++) reversed |= ((code >> i) & 1) << (n - 1 - i);
        Put(reversed, n);
    }
    void Flush() {
        if (count > 0) out.push_back((uint8_t)buffer);
        buffer = 0;
        count = 0;
    }
};

// Entry l is the shortest length of symbol 257 + l; LengthExtra[l] bits give the amount above it.
const uint16_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t DistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                   193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The fixed literal/length code of deflate.
void PutSymbol(BitWriter& bits, int symbol) {
    // The four ranges have codes of 8, 9, 7 and 8 bits; the end of block, 256, is seven zero bits.
    if (symbol < 144)
        bits.PutCode(0x30 + symbol, 8);
    else if (symbol < 256)
        bits.PutCode(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        bits.PutCode(symbol - 256, 7);
    else
        bits.PutCode(0xC0 + symbol - 280, 8);
}

void PutMatch(BitWriter& bits, int length, int distance) {
    // The search runs down to the largest base not above the length: 20 gives l = 12 (base 19),
    // symbol 269 and the value 1 in two extra bits. Starting at the top gives 258 its own symbol.
    int l = 28;
    while (LengthBase[l] > length) l--;
    PutSymbol(bits, 257 + l);
    bits.Put(length - LengthBase[l], LengthExtra[l]);
    int d = 29;
    while (DistanceBase[d] > distance) d--;
    bits.PutCode(d, 5);
    bits.Put(distance - DistanceBase[d], DistanceExtra[d]);
}

constexpr int WindowSize = 32768;
constexpr int MinMatch = 3;
constexpr int MaxMatch = 258;
constexpr int HashBits = 15;
constexpr int MaxChain = 64;

// Different triples can share a hash, so the match search still compares the bytes.
uint32_t Hash3(const uint8_t* p) { return ((p[0] << 16 | p[1] << 8 | p[2]) * 2654435761u) >> (32 - HashBits); }

}  // namespace

std::vector<uint8_t> ZlibCompress(const uint8_t* data, size_t length) {
    std::vector<uint8_t> out;
    out.reserve(length / 8 + 64);
    out.push_back(0x78);  // deflate, 32K window
    out.push_back(0x01);  // no dictionary, fastest level; 0x7801 is a multiple of 31
    BitWriter bits{out};
    bits.Put(1, 1);  // the final block
    bits.Put(1, 2);  // fixed Huffman codes

    // head[h]: the latest position with hash h, plus one (0: none);
    // chain[i % window]: the previous position with the same hash, plus one.
    std::vector<uint32_t> head(1u << HashBits, 0), chain(WindowSize, 0);
    // Hashing reads three bytes, so callers insert a position only when at least MinMatch bytes
    // remain.
    auto insert = [&](size_t i) {
        uint32_t h = Hash3(data + i);
        chain[i % WindowSize] = head[h];
        head[h] = (uint32_t)i + 1;
    };
    size_t i = 0;
    while (i < length) {
        int bestLength = 0, bestDistance = 0;
        if (length - i >= MinMatch) {
            const int limit = (int)(length - i < MaxMatch ? length - i : MaxMatch);
            uint32_t candidate = head[Hash3(data + i)];
            for (int tries = 0; candidate != 0 && tries < MaxChain; tries++) {
                size_t at = candidate - 1;
                if (i - at > WindowSize) break;
                // The match may run past i into the bytes it is producing: a run of equal bytes
                // matches at distance 1, and a decoder copies it forward the same way.
                int n = 0;
                while (n < limit && data[at + n] == data[i + n]) n++;
                // Candidates come nearest first, so requiring a longer match keeps the smallest
                // distance among equals.
                if (n > bestLength) {
                    bestLength = n;
                    bestDistance = (int)(i - at);
                    if (n == limit) break;
                }
                uint32_t next = chain[at % WindowSize];
                if (next == 0 || next - 1 >= at) break;  // the window slot was reused
                candidate = next;
            }
        }
        if (bestLength >= MinMatch) {
            PutMatch(bits, bestLength, bestDistance);
            // Positions inside the match are inserted too, so later matches can start there; i
            // ends just after the match.
            for (int k = 0; k < bestLength; k++, i++)
                if (length - i >= MinMatch) insert(i);
        } else {
            PutSymbol(bits, data[i]);
            if (length - i >= MinMatch) insert(i);
            i++;
        }
    }
    PutSymbol(bits, 256);  // end of block
    // Zero bits fill the last byte, because the checksum must start on a byte boundary.
    bits.Flush();
    const uint32_t adler = Adler32(data, length);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((uint8_t)(adler >> shift));
    return out;
}

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((uint8_t)(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& body) {
    // The length counts the body alone, while the CRC below covers the type and the body.
    Put32(out, (uint32_t)body.size());
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

std::vector<uint8_t> EncodeIndexedPng(int width, int height, const uint8_t* pixels, const uint8_t (*palette)[3],
                                      int paletteSize) {
    const int depth = paletteSize <= 16 ? 4 : 8;
    // Two pixels share a byte at depth 4, rounded up: a width of 5 takes 3 bytes, the last low
    // half being zero.
    const size_t rowBytes = depth == 4 ? ((size_t)width + 1) / 2 : (size_t)width;
    std::vector<uint8_t> raw;
    raw.reserve((rowBytes + 1) * height);
    for (int y = 0; y < height; y++) {
        raw.push_back(0);  // filter: none
        const uint8_t* row = pixels + (size_t)y * width;
        if (depth == 8) {
            raw.insert(raw.end(), row, row + width);
        } else {
            // The left pixel goes in the high half of the byte.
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
    // The palette has to come before the image data that uses it.
    PutChunk(png, "PLTE", colours);
    PutChunk(png, "IDAT", ZlibCompress(raw.data(), raw.size()));
    PutChunk(png, "IEND", {});
    return png;
}
