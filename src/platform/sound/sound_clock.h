// sound_clock.h - how the sound calls keep the playback position (platform-internal).
//
// PlatformStart chooses the mode before any FSOUND_ call is made; the mode in
// force when the track is loaded is the one it plays with. Positions are in
// samples of the track (frames: one sample per channel), counted from its
// first real sample, and never run past its length.
//
// The position arithmetic is kept in small pure functions below so that it
// can be checked exactly; SoundSetTimeSource lets tests drive the clock.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstdint>

enum class SoundClockMode {
    Device,     // play through a sound device; without one, follow the wall clock
    WallClock,  // never open a device; the position follows the wall clock at the track's rate
    Virtual,    // no device; the position is floor(VirtualMilliseconds() * rate / 1000)
                // plus an offset set when playback starts or is sought (the offset
                // makes the position equal the start or the target at that moment)
};

void SoundSetClockMode(SoundClockMode mode);
void SoundSetVirtualTimeSource(double (*milliseconds)());

// The loaded track's sample rate in Hz, 0 before a track is loaded.
int SoundTrackRate();
// The loaded track's length in samples, 0 before a track is loaded.
int64_t SoundTrackLength();
// True while the track plays through a sound device (rather than a clock).
bool SoundPlaysThroughDevice();

// The monotonic clock, in nanoseconds, that the wall clock and the device
// clock read. Null restores the default (std::chrono::steady_clock). For tests.
void SoundSetTimeSource(int64_t (*nanoseconds)());

// Samples played in `elapsedNanoseconds` at `rate` Hz (rounded down), exact
// for any duration a run can last.
int64_t SoundSamplesIn(int64_t elapsedNanoseconds, int rate);

// Wall clock: the position `elapsedNanoseconds` after playing from `base`.
int64_t SoundWallClockPosition(int64_t base, int64_t elapsedNanoseconds, int rate);

// Device clock: the audio callback last handed over the samples from `base`
// on, `elapsedNanoseconds` ago, with `bufferFrames` samples queued ahead of
// them. What is heard is about one buffer behind what was handed over, and
// never ahead of `base`.
int64_t SoundDeviceClockPosition(int64_t base, int64_t bufferFrames, int64_t elapsedNanoseconds, int rate);

// Virtual clock: floor(milliseconds * rate / 1000) + offset.
int64_t SoundVirtualClockPosition(double milliseconds, int rate, int64_t offset);
