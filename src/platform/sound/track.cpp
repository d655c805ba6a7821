// track.cpp - what every decoder and device does with the decoded track: its
// end (the decoder thread stopped before the decoder is released), the length
// limit, room for its PCM, the silence after a stream that ends early, and
// copying out what has been decoded.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/file_problem.h"
#include "platform/sound/sound_internal.h"

SoundTrack::~FSOUND_SAMPLE() {
    cancel.store(true, std::memory_order_relaxed);
    if (decoderThread.joinable()) decoderThread.join();
    SoundReleaseDecoder(*this);
}

bool SoundTrackLengthAccepted(const char* path, int64_t length) {
    if (length <= SOUND_MAX_TRACK_LENGTH) return true;
    const std::string problem = "is too long: " + std::to_string((long long)length) + " samples, more than " +
                                std::to_string(SOUND_MAX_TRACK_LENGTH) + " (about 12 minutes)";
    ReportFileProblem(path, problem.c_str());
    return false;
}

bool SoundTrackMakePcm(SoundTrack& track, const char* path, int rate, int64_t length) {
    if (!SoundTrackLengthAccepted(path, length)) return false;
    track.rate = rate;
    track.length = length;
    track.pcm.reset(new (std::nothrow) int16_t[size_t(length) * 2]);
    if (track.pcm) return true;
    ReportFileProblem(path, "is too long to decode into memory");
    return false;
}

void SoundTrackEndWithSilence(SoundTrack& track) {
    const int64_t done = track.decoded.load(std::memory_order_relaxed);
    std::fill(track.pcm.get() + done * 2, track.pcm.get() + track.length * 2, int16_t(0));
    track.decoded.store(track.length, std::memory_order_release);
}

void SoundTrackCopyPcm(const SoundTrack& track, int64_t from, int16_t* out, int64_t frames) {
    // Only what the decoder has published is read.
    const int64_t available = track.decoded.load(std::memory_order_acquire);
    const int64_t copy = std::clamp<int64_t>(available - from, 0, frames);
    if (copy > 0) memcpy(out, track.pcm.get() + from * 2, size_t(copy) * 4);
    std::fill(out + copy * 2, out + frames * 2, int16_t(0));
}
