// mp3_frames.h - what an MP3 file's frame headers and LAME tag tell
// (platform-internal): the rate, the channels, where the audio frames are,
// and the track's exact length once the encoder's delay and padding are
// taken off. Decoders that cannot do that themselves (ACM) use it to trim
// their output, and every decoder gets the length before decoding.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstddef>
#include <cstdint>

struct Mp3Frames {
    int rate = 0;                 // samples a second
    int channels = 0;             // 1 or 2
    int samplesPerFrame = 0;      // 1152 (MPEG-1) or 576 (MPEG-2 and 2.5)
    int64_t audioFrames = 0;      // complete audio frames (a Xing/Info tag frame not counted)
    size_t firstAudioByte = 0;    // where the first audio frame starts
    size_t endOfAudio = 0;        // one past the last complete audio frame
    int bitrate = 0;              // of the first audio frame, in kbit/s
    bool lameTag = false;         // a LAME tag gave the encoder's delay and padding
    int encoderDelay = 0;         // samples the encoder put before the track
    int encoderPadding = 0;       // samples it put after it (only when every frame is there)

    // The track's own samples: all decoded samples less the delay and, when
    // no frame is missing, the padding.
    int64_t length = 0;
    // Decoders that keep everything give the track's first sample after this
    // many: the encoder's delay and the Layer III decoder's own 529.
    int64_t leadIn = 0;
};

// The Layer III decoder's delay, in samples: the first decoded samples
// belong to no frame of the track.
constexpr int Mp3DecoderDelay = 529;

// Scans the whole file. False when no complete MPEG Layer III audio frame is
// found; `problem` then says why, in words for the user.
bool ScanMp3Frames(const uint8_t* bytes, size_t size, Mp3Frames& frames, const char** problem);
