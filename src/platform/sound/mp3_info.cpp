// mp3_info.cpp - the track's rate and exact length from an MP3 file's frame
// headers and LAME tag.
#include "platform/sound/mp3_info.h"

#include <cstring>

namespace {

struct FrameHeader {
    int version;  // 1: MPEG-1, 2: MPEG-2, 25: MPEG-2.5
    int layer;    // 1, 2 or 3
    int rate;
    int channels;
    int samples;  // per frame
    int kbps;
    size_t bytes; // the whole frame, header included
    bool crc;
};

const int BITRATES[2][3][15] = {
    // MPEG-1: layers I, II, III (kbit/s)
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    // MPEG-2 and 2.5
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
const int RATES[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// The header at `p`, if it is one this reader knows (free-format frames,
// whose size the header does not give, are not).
bool ParseHeader(const uint8_t* p, FrameHeader& h) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    const int versionBits = (p[1] >> 3) & 3, layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = p[2] >> 4, rateIndex = (p[2] >> 2) & 3, padding = (p[2] >> 1) & 1;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.layer = 4 - layerBits;
    const bool mpeg1 = h.version == 1;
    const int kbps = h.kbps = BITRATES[mpeg1 ? 0 : 1][h.layer - 1][bitrateIndex];
    h.rate = RATES[mpeg1 ? 0 : h.version == 2 ? 1 : 2][rateIndex];
    h.channels = (p[3] >> 6) == 3 ? 1 : 2;
    h.crc = (p[1] & 1) == 0;
    if (h.layer == 1) {
        h.samples = 384;
        h.bytes = (size_t)(12 * kbps * 1000 / h.rate + padding) * 4;
    } else if (h.layer == 2 || mpeg1) {
        h.samples = 1152;
        h.bytes = (size_t)(144 * kbps * 1000 / h.rate + padding);
    } else {
        h.samples = 576;
        h.bytes = (size_t)(72 * kbps * 1000 / h.rate + padding);
    }
    return h.bytes >= 4;
}

bool SameStream(const FrameHeader& a, const FrameHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.rate == b.rate;
}

// Skips an ID3v2 tag (and its footer) at the start.
size_t AfterId3v2(const uint8_t* bytes, size_t size) {
    if (size < 10 || memcmp(bytes, "ID3", 3) != 0) return 0;
    const uint8_t* s = bytes + 6;
    if ((s[0] | s[1] | s[2] | s[3]) & 0x80) return 0;
    size_t length = 10 + ((size_t)s[0] << 21 | (size_t)s[1] << 14 | (size_t)s[2] << 7 | s[3]);
    if (bytes[5] & 0x10) length += 10;
    return length <= size ? length : size;
}

// The first frame header at or after `from` that the next frame's header
// confirms (or that ends the file exactly), so that a stray sync pattern in a
// tag is not taken for audio.
bool FindFirstFrame(const uint8_t* bytes, size_t size, size_t from, size_t& at, FrameHeader& h) {
    for (size_t i = from; i + 4 <= size; i++) {
        if (!ParseHeader(bytes + i, h) || i + h.bytes > size) continue;
        FrameHeader next;
        const size_t after = i + h.bytes;
        if (after + 4 > size || (ParseHeader(bytes + after, next) && SameStream(h, next))) {
            at = i;
            return true;
        }
    }
    return false;
}

uint32_t BigEndian32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// Reads a Xing/Info frame's LAME extension; true when the frame is a
// Xing/Info frame (which holds no audio).
bool ReadXingFrame(const uint8_t* frame, const FrameHeader& h, Mp3Info& info) {
    if (h.layer != 3) return false;
    const size_t sideInfo = h.version == 1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
    size_t at = 4 + (h.crc ? 2 : 0) + sideInfo;
    if (at + 8 > h.bytes) return false;
    if (memcmp(frame + at, "Xing", 4) != 0 && memcmp(frame + at, "Info", 4) != 0) return false;
    const uint32_t flags = BigEndian32(frame + at + 4);
    at += 8;
    if (flags & 1) at += 4;    // frame count
    if (flags & 2) at += 4;    // byte count
    if (flags & 4) at += 100;  // seek table
    if (flags & 8) at += 4;    // quality
    // LAME extension: a 9-byte encoder name, then at offset 21 the delay and
    // the padding, 12 bits each.
    if (at + 24 <= h.bytes && memcmp(frame + at, "LAME", 4) == 0) {
        const uint8_t* d = frame + at + 21;
        info.lameTag = true;
        info.encoderDelay = d[0] << 4 | d[1] >> 4;
        info.encoderPadding = (d[1] & 0x0F) << 8 | d[2];
    }
    return true;
}

}  // namespace

bool ReadMp3Info(const uint8_t* bytes, size_t size, Mp3Info& info, const char** problem) {
    info = Mp3Info();
    size_t at = 0;
    FrameHeader first;
    if (!bytes || !FindFirstFrame(bytes, size, AfterId3v2(bytes, size), at, first)) {
        // A file that begins as an MP3 does (a tag or a frame) is one cut short.
        const bool looksLikeMp3 = bytes && ((size >= 3 && memcmp(bytes, "ID3", 3) == 0) ||
                                            (size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0));
        *problem = looksLikeMp3 ? "is truncated or damaged: not one MP3 audio frame decodes"
                                : "is not an MP3 file (no MPEG audio frame found)";
        return false;
    }
    info.rate = first.rate;
    info.channels = first.channels;
    info.samplesPerFrame = first.samples;
    if (ReadXingFrame(bytes + at, first, info)) at += first.bytes;
    // Audio frames follow one another; the walk ends at the first thing that
    // is not one (a trailing tag, or a frame cut short).
    info.firstAudioByte = info.endOfAudio = at;
    FrameHeader h;
    while (at + 4 <= size && ParseHeader(bytes + at, h) && SameStream(first, h) && at + h.bytes <= size) {
        if (info.audioFrames == 0) info.bitrate = h.kbps;
        info.audioFrames++;
        at += h.bytes;
    }
    info.endOfAudio = at;
    if (info.audioFrames == 0) {
        *problem = "is truncated or damaged: not one MP3 audio frame decodes";
        return false;
    }
    const int64_t total = info.audioFrames * info.samplesPerFrame;
    const int64_t cut = (int64_t)info.encoderDelay + info.encoderPadding;
    info.length = cut < total ? total - cut : total;
    return true;
}

int64_t Mp3LeadingSamples(const Mp3Info& info, int64_t decoded) {
    const int64_t lead = (int64_t)info.encoderDelay + MP3_DECODER_DELAY;
    return decoded - info.length >= lead ? lead : 0;
}
