// virtual_clock.h - time counted in frames, for runs that must give the same
// frames on every machine (platform-internal).
//
// Virtual time T starts at 0 and moves only when a frame is written to the
// console: each frame adds exactly 1000 / F ms (F frames a second), kept as
// the frame count k so that T = k * 1000 / F without rounding drift. Sleep
// does not move it; GetTickCount is T rounded down; the sound calls put the
// music at floor(T * R / 1000) for a track of R samples a second (the
// platform's start hands the sound clock over to this one while it runs).
// So frame k (counting from 0) is the picture on screen from T = k * 1000 / F
// until the next one.
//
// The headless backend runs on it, and so does the terminal's --hold.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstdint>

#include "platform/wintypes.h"

// A show that nobody can end with ESC ends this far into its end scene: once
// the music has reached the end of the cue table, plus this much.
constexpr int64_t END_SCENE_MILLISECONDS = 5000;

// Starts (or restarts) the clock at frame 0, F frames a second.
void VirtualClockStart(int framesPerSecond);
// Stops it: VirtualClockRunning is false again.
void VirtualClockStop();
bool VirtualClockRunning();

// A frame was written: T moves on by one frame.
void VirtualClockFrameWritten();

// k, the frames written so far, and F.
int64_t VirtualClockFrames();
int VirtualClockFramesPerSecond();

// T in milliseconds, for the sound clock, which takes floor(T * R / 1000).
// k * 1000 / F is rounded to a double, and rounded down it could land that
// floor one sample short when k * R / F is whole (F = 7 does at k = 15). A
// nanosecond more keeps the result exactly floor(k * R / F): the true
// fraction of k * R / F is 0 or at least 1 / F, far above the nudge's
// 1e-6 * R / 1000 samples.
double VirtualClockMilliseconds();

// T rounded down, for GetTickCount.
DWORD VirtualClockTickCount();

// The first frame count k at which T reaches `sample` of a track of `rate`
// samples a second plus `extraMilliseconds`: k * 1000 / F >= sample * 1000 /
// rate + extra, exactly.
int64_t VirtualClockFrameAt(int64_t sample, int rate, int64_t extraMilliseconds);
