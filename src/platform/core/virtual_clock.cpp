// virtual_clock.cpp - time counted in frames (virtual_clock.h).
#include "platform/core/virtual_clock.h"

namespace {

bool Running = false;
int FramesPerSecond = 50;
int64_t Frames = 0;

}  // namespace

void VirtualClockStart(int framesPerSecond) {
    Running = true;
    // Never zero or negative, as the conversions below divide by it.
    FramesPerSecond = framesPerSecond > 0 ? framesPerSecond : 50;
    Frames = 0;
}

void VirtualClockStop() { Running = false; }
bool VirtualClockRunning() { return Running; }

void VirtualClockFrameWritten() { Frames++; }

int64_t VirtualClockFrames() { return Frames; }
int VirtualClockFramesPerSecond() { return FramesPerSecond; }

double VirtualClockMilliseconds() { return (double)Frames * 1000.0 / FramesPerSecond + 1e-6; }

// Whole milliseconds, rounded down: at 30 frames per second, frame 1 gives 33. The cast wraps at
// 2^32.
DWORD VirtualClockTickCount() { return (DWORD)(Frames * 1000 / FramesPerSecond); }

int64_t VirtualClockFrameAt(int64_t sample, int rate, int64_t extraMilliseconds) {
    const int64_t f = FramesPerSecond;
    const int64_t numerator = sample * 1000 * f + extraMilliseconds * rate * f;
    const int64_t denominator = 1000 * (int64_t)rate;
    // Rounds up to the first frame not earlier than the sample's time plus the extra: at 50 frames
    // per second and rate 44100, sample 882 gives 1, sample 883 gives 2.
    return (numerator + denominator - 1) / denominator;
}
