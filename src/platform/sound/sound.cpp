// sound.cpp - the sound calls the demo makes: one track, played on channel 0.
//
// FSOUND_Sample_Load reads and decodes the MP3 and, in Device mode, starts
// opening a sound device (sound_internal.h; which decoder and device, the
// build's folders under sound/ decide). The position comes from one of three
// clocks:
//   device   - the sample the device is playing (sound_clock.h);
//   wall     - the monotonic clock at the track's rate, when no device opens,
//              in WallClock mode, from the moment a device is removed, and
//              with a driver that does not keep time (SDL's disk and dummy);
//              a device that becomes ready later (a page's sound after the
//              viewer's first gesture) takes over where it has got to;
//   virtual  - the headless backend's milliseconds at the track's rate.
// Whatever the clock, a position read is never lower than the one before it
// (until a seek or a new start), never past the track's end, and reaching the
// end stops playback there. Everything here runs on the demo's one thread;
// only the device's callback and the decoder run on their own.
#include "platform/sound.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/sound/sound_clock.h"
#include "platform/sound/sound_internal.h"
#include "platform/wintypes.h"

namespace {

enum class Clock { Device, Wall, Virtual };

std::atomic<int64_t (*)()> TimeSource{nullptr};  // read by the audio callback too
SoundClockMode Mode = SoundClockMode::Device;
double (*VirtualTime)() = nullptr;

bool Initialized = false;
bool DeviceUsable = true;  // the sound system asked for is there
std::unique_ptr<SoundTrack> Track;
SoundClockMode TrackMode = SoundClockMode::Device;  // the mode the track was loaded in

// Channel 0.
bool Playing = false;
bool ThroughDevice = false;  // a device plays the sound (whichever clock keeps time)
Clock Kind = Clock::Wall;
int64_t Held = 0;        // the position while stopped
int64_t Floor = 0;       // the lowest position the next read may return
int64_t WallBase = 0;    // wall clock: the position at WallStart
int64_t WallStart = 0;
int64_t VirtualOffset = 0;

double VirtualMilliseconds() { return VirtualTime ? VirtualTime() : double(SoundNow()) / 1e6; }

void StopAt(int64_t position) {
    Playing = false;
    Held = position;
    if (ThroughDevice) SoundDevicePause();
}

// Moves the playing channel to `target` (below the end) on its clock.
void MoveTo(int64_t target) {
    if (ThroughDevice) SoundDevicePlayFrom(target);
    switch (Kind) {
        case Clock::Device: break;
        case Clock::Wall:
            WallBase = target;
            WallStart = SoundNow();
            break;
        case Clock::Virtual:
            VirtualOffset = target - SoundVirtualClockPosition(VirtualMilliseconds(), Track->rate, 0);
            break;
    }
    Floor = target;
}

int64_t CurrentPosition() {
    if (!Track) return 0;
    if (!Playing) return Held;
    int64_t position = Floor;
    if (ThroughDevice && !SoundDeviceAlive()) {
        // The device has gone: the wall clock carries on from here.
        SoundDevicePause();
        ThroughDevice = false;
        if (Kind == Clock::Device) {
            Kind = Clock::Wall;
            WallBase = Floor;
            WallStart = SoundNow();
        }
    }
    if (!ThroughDevice && Kind == Clock::Wall && TrackMode == SoundClockMode::Device && SoundDeviceJoins()) {
        // A device that could not play at the start takes over from where
        // the wall clock has got to.
        const int64_t now = SoundWallClockPosition(WallBase, SoundNow() - WallStart, Track->rate);
        if (now < Track->length) {
            ThroughDevice = true;
            Kind = Clock::Device;
            MoveTo(std::max(now, Floor));
        }
    }
    switch (Kind) {
        case Clock::Device: position = SoundDeviceHeardPosition(); break;
        case Clock::Wall: position = SoundWallClockPosition(WallBase, SoundNow() - WallStart, Track->rate); break;
        case Clock::Virtual:
            position = SoundVirtualClockPosition(VirtualMilliseconds(), Track->rate, VirtualOffset);
            break;
    }
    position = std::min(std::max(position, Floor), Track->length);
    Floor = position;
    if (position >= Track->length) StopAt(Track->length);
    return position;
}

void ReleaseTrack() {
    Playing = false;
    ThroughDevice = false;
    Kind = Clock::Wall;
    Held = 0;
    Floor = 0;
    SoundDeviceClose();  // the callback stops before the PCM it reads goes
    Track.reset();
}

}  // namespace

// --- clock arithmetic ---

int64_t SoundSamplesIn(int64_t elapsedNanoseconds, int rate) {
    if (elapsedNanoseconds <= 0) return 0;
    const int64_t second = 1000000000;
    return elapsedNanoseconds / second * rate + elapsedNanoseconds % second * rate / second;
}

int64_t SoundWallClockPosition(int64_t base, int64_t elapsedNanoseconds, int rate) {
    return base + SoundSamplesIn(elapsedNanoseconds, rate);
}

int64_t SoundDeviceClockPosition(int64_t base, int64_t bufferFrames, int64_t elapsedNanoseconds, int rate) {
    return std::min(base, base - bufferFrames + SoundSamplesIn(elapsedNanoseconds, rate));
}

int64_t SoundVirtualClockPosition(double milliseconds, int rate, int64_t offset) {
    double samples = std::floor(milliseconds * rate / 1000.0);
    if (!(samples > -4e18 && samples < 4e18)) samples = 0;  // NaN or far out of range
    return (int64_t)samples + offset;
}

int64_t SoundNow() {
    if (int64_t (*source)() = TimeSource.load(std::memory_order_acquire)) return source();
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void SoundSetTimeSource(int64_t (*nanoseconds)()) { TimeSource.store(nanoseconds, std::memory_order_release); }
void SoundSetClockMode(SoundClockMode mode) { Mode = mode; }
void SoundSetVirtualTimeSource(double (*milliseconds)()) { VirtualTime = milliseconds; }
int SoundTrackRate() { return Track ? Track->rate : 0; }
int64_t SoundTrackLength() { return Track ? Track->length : 0; }
bool SoundPlaysThroughDevice() { return Playing && ThroughDevice; }

// --- the sound calls ---

// The mixing rate, channel count and flags are not needed: the track plays at
// its own rate on the one channel there is. The device starts opening in
// the background at load; having no sound device is no failure (the wall
// clock takes over), and neither is a sound system asked for by name that is
// not there (SDL_AUDIODRIVER): that is said once on standard error.
signed char FSOUND_Init(int, int, unsigned int) {
    DeviceUsable = Mode != SoundClockMode::Device || SoundDeviceDriverExists();
    Initialized = true;
    return TRUE;
}

// Loads the MP3 file `nameOrData` as the one track, replacing any track
// loaded before. Index, mode, offset and length are not used: the whole file
// is the track.
FSOUND_SAMPLE* FSOUND_Sample_Load(int, const char* nameOrData, unsigned int, int, int) {
    if (!Initialized || !nameOrData) return nullptr;
    std::unique_ptr<SoundTrack> track = SoundLoadTrack(nameOrData);
    if (!track) return nullptr;
    ReleaseTrack();
    Track = std::move(track);
    TrackMode = Mode == SoundClockMode::Device && !DeviceUsable ? SoundClockMode::WallClock : Mode;
    if (TrackMode == SoundClockMode::Device) SoundDeviceStartOpening(Track.get());
    return Track.get();
}

// Plays the track from its start on channel 0 (FSOUND_FREE, -1, also picks
// channel 0); returns the channel, or -1.
int FSOUND_PlaySound(int channel, FSOUND_SAMPLE* sample) {
    if (!Initialized || !Track || sample != Track.get() || (channel != 0 && channel != -1)) return -1;
    ThroughDevice = TrackMode == SoundClockMode::Device && SoundDeviceReady();
    // With a driver that does not keep time (SDL's file-writing and dummy
    // ones) the device plays and the wall clock counts.
    if (ThroughDevice && SoundDeviceKeepsTime())
        Kind = Clock::Device;
    else if (TrackMode == SoundClockMode::Virtual)
        Kind = Clock::Virtual;
    else
        Kind = Clock::Wall;
    Playing = true;
    MoveTo(0);
    return 0;
}

unsigned int FSOUND_GetCurrentPosition(int channel) {
    if (channel != 0) return 0;
    return (unsigned int)CurrentPosition();
}

// Moves playback to `position`; a position at or past the end stops it
// there. A stopped channel stays where it is.
signed char FSOUND_SetCurrentPosition(int channel, unsigned int position) {
    if (channel != 0 || !Track || !Playing) return FALSE;
    int64_t target = std::min<int64_t>(position, Track->length);
    if (target >= Track->length) {
        Floor = target;
        StopAt(target);
    } else {
        MoveTo(target);
    }
    return TRUE;
}

// Stops playback; the position stays where it stopped.
signed char FSOUND_StopSound(int channel) {
    if (channel != 0 || !Track) return FALSE;
    if (Playing) StopAt(CurrentPosition());
    return TRUE;
}

// Stops the device, ends the threads and frees the track. Safe at any time,
// also before FSOUND_Init and more than once.
void FSOUND_Close() {
    ReleaseTrack();
    Initialized = false;
}
