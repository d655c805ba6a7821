// sound_internal.h - the pieces the sound files share: the decoded track,
// what every decoder and device does with it, and the sound device's calls
// (platform-internal; the demo uses platform/sound.h).
//
// A decoder reads the MP3 whole (soundtrack_file.h) and decodes it to 16-bit
// stereo PCM in a background thread; a device plays that PCM and tells where
// it is; sound.cpp turns either, or a clock, into positions. Each sound
// library is a folder of its own that defines SoundLoadTrack, the device's
// calls or both, and the build takes one of each for its system.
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
    ~FSOUND_SAMPLE();  // stops and joins the decoder thread, then SoundReleaseDecoder
};
using SoundTrack = FSOUND_SAMPLE;

// Reads and opens the MP3 at `path`, decodes its start and leaves the rest
// to a background thread. Null after reporting the problem with
// ReportFileProblem when the file is missing, empty, not an MP3, or holds no
// audio frame that decodes.
std::unique_ptr<SoundTrack> SoundLoadTrack(const char* path);
// The decoder's own clean-up of `track` (its SoundDecoder, what the sound
// library keeps for it), once the decoder thread has ended.
void SoundReleaseDecoder(SoundTrack& track);

// The longest soundtrack accepted (its file is limited too, in
// soundtrack_file.h): 2^25 samples, about 12 minutes at 44.1 kHz, 128 MB of
// PCM. The demo's own track decodes to 28 MB.
constexpr int64_t SOUND_MAX_TRACK_LENGTH = int64_t(1) << 25;

// --- the decoded track (track.cpp), for the decoders and devices ---

// False after reporting the problem when a track of `length` samples is
// longer than SOUND_MAX_TRACK_LENGTH.
bool SoundTrackLengthAccepted(const char* path, int64_t length);
// Gives `track` its rate and length and room for all of its PCM; false after
// reporting the problem when the length is not accepted or memory cannot
// hold it.
bool SoundTrackMakePcm(SoundTrack& track, const char* path, int rate, int64_t length);
// For a decoder whose stream has ended: silence from what it decoded to the
// track's end, and the whole track published.
void SoundTrackEndWithSilence(SoundTrack& track);
// Copies the `frames` samples from `from` on into `out` (interleaved
// stereo): what the decoder has published, silence for the rest (the end of
// the track and past it).
void SoundTrackCopyPcm(const SoundTrack& track, int64_t from, int16_t* out, int64_t frames);

// The clock of sound_clock.h's time source, in nanoseconds.
int64_t SoundNow();

// --- the sound device (one library's folder); all called from the demo's thread ---

// False, after one line on standard error, when the sound system asked for
// by name cannot start (SDL_AUDIODRIVER naming only drivers SDL does not
// have): the track then plays on the wall clock as without a device.
bool SoundDeviceDriverExists();
// Starts opening a device for `track` in the background (starting a sound
// system and opening a device can take tens of milliseconds).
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
// then moves onto it. Other devices are ready before playback or never.
bool SoundDeviceJoins();
// Closes the device and shuts its sound system down; safe when nothing is
// open. Where an opening can hang (a sound server that does not answer),
// one still under way is abandoned rather than waited for, and cleans up
// after itself.
void SoundDeviceClose();
