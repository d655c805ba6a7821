// output.h - sending bytes to a terminal that may be slow or may
// have stopped reading (platform-internal).
//
// WriteWithin writes to a non-blocking descriptor for at most a given time;
// it is async-signal-safe, for restoring the terminal from a signal handler.
// FrameGovernor paces the frames: a frame starts only when the last one has
// gone out; inside tmux (which drops a pane's output once about 32 KB wait
// for a slow client) and on a link measured slow, a frame takes at most
// SLOW_LINK_BUDGET bytes and the next one waits as long as the link needs to
// carry this one.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstddef>

// How long restoring the terminal may wait for it to take the bytes.
constexpr int RESTORE_WAIT_MS = 100;

// Writes length bytes, waiting at most waitMs in all for the terminal to take
// them; returns how many went out.
size_t WriteWithin(int fd, const char* bytes, size_t length, int waitMs);

constexpr size_t SLOW_LINK_BUDGET = 30000;
constexpr double FRAME_SECONDS = 0.016;       // about a display's refresh
constexpr double SLOW_LINK_RATE = 1.5e6;       // bytes a second below which a link counts as slow
constexpr double TMUX_RATE = 1.0e6;           // bytes a second sent into tmux at most
constexpr double FORGET_SLOWNESS_SECONDS = 2;  // a link that kept up this long is fast again

struct FrameGovernor {
    bool insideTmux = false;
    double bytesPerSecond = 0;  // measured while the terminal made us wait; 0: it never did lately
    double calmSeconds = 0;     // since a frame last had to wait

    bool SlowLink() const { return bytesPerSecond > 0 && bytesPerSecond < SLOW_LINK_RATE; }
    // Bytes the next frame may take; 0: no limit.
    size_t Budget() const { return insideTmux || SlowLink() ? SLOW_LINK_BUDGET : 0; }
    // A frame of bytes went out in seconds (waited: the terminal was not
    // ready for all of it at once). Returns the seconds from the start of its
    // sending that the link needs before the next frame: 0 where it keeps up.
    // (Frames also start FRAME_SECONDS apart at the least, counted from when
    // the writer took the model, so that encoding is part of the interval.)
    double Sent(size_t bytes, double seconds, bool waited);
};
