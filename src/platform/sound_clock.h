// sound_clock.h - how the sound calls keep the playback position (platform-internal).
//
// PlatformStart chooses the mode before any FSOUND_ call is made.
#pragma once

enum class SoundClockMode {
    Device,     // play through a sound device; without one, follow the wall clock
    WallClock,  // never open a device; the position follows the wall clock at the track's rate
    Virtual,    // no device; the position is floor(VirtualMilliseconds() * rate / 1000)
};

void SoundSetClockMode(SoundClockMode mode);
void SoundSetVirtualTimeSource(double (*milliseconds)());

// The loaded track's sample rate in Hz, 0 before a track is loaded.
int SoundTrackRate();
