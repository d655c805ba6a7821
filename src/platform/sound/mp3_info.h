// mp3_info.h - what an MP3 file's frame headers and LAME tag say about the
// track, without decoding it (platform-internal).
//
// ReadMp3Info walks the MPEG audio frames of a whole file in memory (after an
// ID3v2 tag, up to trailing tags) and reads the Xing/Info frame's LAME
// extension, if there is one, for the encoder's delay and padding. The
// track's exact length is then what a gapless decoder gives: every audio
// frame's samples less the delay and the padding.
//
// Decoders that do not trim the delay and padding (some browsers' among
// them) give the samples of every frame with the track starting
// `delay + MP3_DECODER_DELAY` samples in; Mp3LeadingSamples says where to
// cut such a decoder's output.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstddef>
#include <cstdint>

// Samples every MPEG layer III decoder puts before the encoder's own delay.
constexpr int MP3_DECODER_DELAY = 529;

struct Mp3Info {
    int rate = 0;              // samples a second
    int channels = 0;          // 1 or 2
    int samplesPerFrame = 0;   // 1152, 576 or 384
    int64_t audioFrames = 0;   // frames that hold audio (not the Xing/Info frame)
    bool lameTag = false;      // the Xing/Info frame has a LAME extension
    int encoderDelay = 0;      // from the LAME tag, else 0
    int encoderPadding = 0;    // from the LAME tag, else 0
    int64_t length = 0;        // samples of the track as a gapless decoder gives them
    // Where the audio frames lie in the file, and the first one's bit rate,
    // for decoders that are handed the frames themselves (the ACM).
    size_t firstAudioByte = 0;
    size_t endOfAudio = 0;     // one past the last audio frame
    int bitrate = 0;           // kbit/s
};

// False with `problem` set when no MPEG audio frame is found or the first
// one cannot be read.
bool ReadMp3Info(const uint8_t* bytes, size_t size, Mp3Info& info, const char** problem);

// Where the track's first real sample lies in a decoder's output of
// `decoded` samples: 0 when the decoder trimmed the delay (it gave about the
// track's length, or less), delay + MP3_DECODER_DELAY when it gave every
// frame's samples.
int64_t Mp3LeadingSamples(const Mp3Info& info, int64_t decoded);
