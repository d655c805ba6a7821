// mp3_frames.cpp - scanning an MP3's frame headers and its LAME tag.
//
// An ID3v2 tag at the start is skipped. The first frame is one whose header
// is followed by two more frames of the same kind (so that stray sync bytes
// in a tag or in garbage do not count); from there frames are followed by
// their sizes, resyncing over damage. A first frame holding a Xing or Info
// tag carries no audio; its LAME extension gives the encoder's delay and
// padding, which the length leaves out as a gapless decoder does.
#include "platform/sound/mp3_frames.h"

#include <cstring>

namespace {

struct FrameHeader {
    int version;  // 1 (MPEG-1), 2 (MPEG-2), 25 (MPEG-2.5)
    int rate;
    int channels;
    int bitrate;  // kbit/s
    size_t size;  // bytes, header included
    bool crc;
};

bool ParseHeader(const uint8_t* b, FrameHeader& h) {
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
    const int versionBits = (b[1] >> 3) & 3, layerBits = (b[1] >> 1) & 3;
    const int bitrateIndex = b[2] >> 4, rateIndex = (b[2] >> 2) & 3, padding = (b[2] >> 1) & 1;
    if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    static const int mpeg1Bitrates[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int mpeg2Bitrates[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int rates[3] = {44100, 48000, 32000};
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.rate = rates[rateIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    h.channels = (b[3] >> 6) == 3 ? 1 : 2;
    h.bitrate = h.version == 1 ? mpeg1Bitrates[bitrateIndex] : mpeg2Bitrates[bitrateIndex];
    h.size = (size_t)((h.version == 1 ? 144000 : 72000) * h.bitrate / h.rate + padding);
    h.crc = (b[1] & 1) == 0;
    return h.size >= 4;
}

bool SameKind(const FrameHeader& a, const FrameHeader& b) { return a.version == b.version && a.rate == b.rate; }

// Whether a frame of kind `h` starts at `at` and two more follow it (or the
// file ends where one of them would be).
bool FrameChainAt(const uint8_t* bytes, size_t size, size_t at, FrameHeader& h) {
    if (at + 4 > size || !ParseHeader(bytes + at, h)) return false;
    size_t next = at + h.size;
    for (int i = 0; i < 2; i++) {
        if (next + 4 > size) return next <= size;
        FrameHeader n;
        if (!ParseHeader(bytes + next, n) || !SameKind(h, n)) return false;
        next += n.size;
    }
    return true;
}

size_t SkipId3v2(const uint8_t* bytes, size_t size) {
    if (size < 10 || memcmp(bytes, "ID3", 3) != 0) return 0;
    const size_t body = (size_t)(bytes[6] & 0x7F) << 21 | (size_t)(bytes[7] & 0x7F) << 14 |
                        (size_t)(bytes[8] & 0x7F) << 7 | (size_t)(bytes[9] & 0x7F);
    const size_t footer = (bytes[5] & 0x10) ? 10 : 0;
    const size_t end = 10 + body + footer;
    return end <= size ? end : size;
}

uint32_t BigEndian32(const uint8_t* b) { return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3]; }

// A Xing/Info tag in the frame at `frame`: true, with the LAME delay and
// padding when the tag has them.
bool ReadInfoTag(const uint8_t* frame, const FrameHeader& h, int64_t* frames, bool* lame, int* delay, int* padding) {
    const size_t sideInfo = h.version == 1 ? (h.channels == 2 ? 32 : 17) : (h.channels == 2 ? 17 : 9);
    const size_t at = 4 + (h.crc ? 2 : 0) + sideInfo;
    if (at + 8 > h.size) return false;
    const uint8_t* tag = frame + at;
    if (memcmp(tag, "Xing", 4) != 0 && memcmp(tag, "Info", 4) != 0) return false;
    const uint32_t flags = BigEndian32(tag + 4);
    size_t field = 8;
    *frames = -1;
    if (flags & 1) *frames = BigEndian32(tag + field), field += 4;
    if (flags & 2) field += 4;    // byte count
    if (flags & 4) field += 100;  // table of contents
    if (flags & 8) field += 4;    // quality
    // The LAME extension: a 9-byte encoder name, then at offset 21 the delay
    // and padding as two 12-bit numbers.
    *lame = false;
    if (at + field + 24 <= h.size) {
        const uint8_t* ext = tag + field;
        if (memcmp(ext, "LAME", 4) == 0 || memcmp(ext, "Lavf", 4) == 0 || memcmp(ext, "Lavc", 4) == 0) {
            *delay = ext[21] << 4 | ext[22] >> 4;
            *padding = (ext[22] & 0x0F) << 8 | ext[23];
            *lame = true;
        }
    }
    return true;
}

}  // namespace

bool ScanMp3Frames(const uint8_t* bytes, size_t size, Mp3Frames& out, const char** problem) {
    out = Mp3Frames{};
    const bool looksLikeMp3 = (size >= 3 && memcmp(bytes, "ID3", 3) == 0) ||
                              (size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0);
    *problem = looksLikeMp3 ? "is truncated or damaged: not one MP3 audio frame decodes"
                            : "is not an MP3 file (no MPEG audio frame found)";
    size_t at = SkipId3v2(bytes, size);
    FrameHeader first;
    while (at + 4 <= size && !FrameChainAt(bytes, size, at, first)) at++;
    if (at + first.size > size || at + 4 > size) return false;

    out.rate = first.rate;
    out.channels = first.channels;
    out.samplesPerFrame = first.version == 1 ? 1152 : 576;
    bool lame = false;
    int delay = 0, padding = 0;
    int64_t taggedFrames = -1;
    if (ReadInfoTag(bytes + at, first, &taggedFrames, &lame, &delay, &padding)) {
        at += first.size;  // the tag frame carries no audio
        out.lameTag = lame;
        out.encoderDelay = delay;
        out.encoderPadding = padding;
    }
    // The frames that are there count, whatever the tag says.
    out.firstAudioByte = at;
    while (at + 4 <= size) {
        FrameHeader h;
        if (!ParseHeader(bytes + at, h) || !SameKind(h, first)) {
            at++;  // damage or a trailing tag: look for the next frame
            continue;
        }
        if (at + h.size > size) break;
        if (out.audioFrames == 0) {
            out.firstAudioByte = at;
            out.bitrate = h.bitrate;
        }
        out.audioFrames++;
        at += h.size;
        out.endOfAudio = at;
    }
    if (out.audioFrames == 0) return false;
    // A file cut short has lost its padding with its last frames.
    if (taggedFrames >= 0 && out.audioFrames < taggedFrames) out.encoderPadding = 0;
    out.length = out.audioFrames * out.samplesPerFrame - out.encoderDelay - out.encoderPadding;
    out.leadIn = out.lameTag ? out.encoderDelay + Mp3DecoderDelay : 0;
    return out.length > 0;
}
