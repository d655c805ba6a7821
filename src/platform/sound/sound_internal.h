// sound_internal.h - the pieces the sound files share: the decoded track and
// the sound device (platform-internal; the demo uses platform/sound.h).
//
// The decoder reads an MP3 whole and decodes it to 16-bit stereo PCM in a
// background thread (mpg123_decode.cpp; on Windows win32_decode.cpp); the
// device plays that PCM and tells where it is (sdl_device.cpp; on Windows
// waveout_device.cpp); sound.cpp turns either, or a clock, into positions.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

// The decoder's own state, defined by the decoder.
struct SoundDecoder;

// The soundtrack: one sample in the sound calls' terms. PCM is interleaved
// stereo, `length` frames at `rate` Hz. The decoder thread fills it from the
// front and publishes how far it got in `decoded` (release); readers load
// `decoded` (acquire) and read only below it. When decoding ends early the
// rest is filled with silence, so `decoded` always reaches `length` unless
// the track is released first.
struct FSOUND_SAMPLE {
    int rate = 0;
    int64_t length = 0;
    std::unique_ptr<int16_t[]> pcm;
    std::atomic<int64_t> decoded{0};

    // Decoder state: the file's bytes, read by the decoder through readPosition.
    std::unique_ptr<uint8_t[]> file;
    size_t fileSize = 0;
    size_t readPosition = 0;
    SoundDecoder* decoder = nullptr;
    std::thread decoderThread;
    std::atomic<bool> cancel{false};

    FSOUND_SAMPLE() = default;
    FSOUND_SAMPLE(const FSOUND_SAMPLE&) = delete;
    FSOUND_SAMPLE& operator=(const FSOUND_SAMPLE&) = delete;
    ~FSOUND_SAMPLE();  // stops and joins the decoder, frees everything
};
using SoundTrack = FSOUND_SAMPLE;

// Reads and opens the MP3 at `path`, decodes its start and leaves the rest
// to a background thread. Null after reporting the problem with
// ReportFileProblem when the file is missing, empty, not an MP3, or holds no
// audio frame that decodes.
std::unique_ptr<SoundTrack> SoundLoadTrack(const char* path);

#ifdef _WIN32
// Decode with the ACM even where Media Foundation works (for tests of the
// fallback).
void SoundDecodeWithAcmOnly(bool acmOnly);
#endif

// The largest soundtrack accepted: a file of at most 32 MB that decodes to
// at most 2^25 samples (about 12 minutes at 44.1 kHz, 128 MB of PCM). The
// demo's own track is 2.8 MB and decodes to 28 MB.
constexpr int64_t SOUND_MAX_FILE_BYTES = int64_t(32) << 20;
constexpr int64_t SOUND_MAX_TRACK_LENGTH = int64_t(1) << 25;

// The clock of sound_clock.h's time source, in nanoseconds.
int64_t SoundNow();

// --- the sound device (device.cpp); all called from the demo's thread ---

// False when the sound system asked for by name cannot start (SDL_AUDIODRIVER
// names only audio drivers SDL does not have); no device is not that.
bool SoundDeviceDriverExists();
// Starts opening a device for `track` in the background (SDL's audio start
// and the device open can take tens of milliseconds).
void SoundDeviceStartOpening(SoundTrack* track);
// Waits for the opening to finish; true when a device is open.
bool SoundDeviceReady();
// False for drivers that only pretend to play (SDL's disk and dummy): their
// pace is not real time and must not drive the position.
bool SoundDeviceKeepsTime();
// Plays from `position` (starting the device if it is paused).
void SoundDevicePlayFrom(int64_t position);
// Pauses the device; the callback no longer runs.
void SoundDevicePause();
// The sample of the track being heard now.
int64_t SoundDeviceHeardPosition();
// False once the device has been removed or has stopped working.
bool SoundDeviceAlive();
// True when a device that could not play when playback started can now (a
// browser lets sound start only after a user gesture); the playing track
// then moves onto it. SDL's device is ready before playback or never.
bool SoundDeviceJoins();
// Closes the device and shuts SDL's audio down; safe when nothing is open.
// Never waits for an opening still under way (a sound server that does not
// answer): that one is abandoned and cleans up after itself.
void SoundDeviceClose();
