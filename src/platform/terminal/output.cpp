// output.cpp - bounded writes and the frame governor.
#include "platform/terminal/output.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

// Bounds writes by a monotonic deadline, and smooths the timing of frames that had to wait into a
// link rate, which sets the delay Sent returns.
static long MonotonicMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

size_t WriteWithin(int fd, const char* bytes, size_t length, int waitMs) {
    const long deadline = MonotonicMs() + waitMs;
    size_t done = 0;
    while (done < length) {
        const ssize_t n = write(fd, bytes + done, length - done);
        if (n > 0) {
            done += (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The deadline counts only once the descriptor is full, so waitMs 0 still writes what
            // fits at once.
            const long left = deadline - MonotonicMs();
            if (left <= 0) break;
            struct pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, (int)left);
            continue;
        }
        break;
    }
    return done;
}

double FrameGovernor::Sent(size_t bytes, double seconds, bool waited) {
    if (waited) {
        const double sample = (double)bytes / std::max(seconds, 1e-4);
        // 0 means unmeasured, so a first sample counts whole; later, 1,000,000 and a sample of
        // 2,000,000 give 1,300,000.
        bytesPerSecond = bytesPerSecond > 0 ? 0.7 * bytesPerSecond + 0.3 * sample : sample;
        calmSeconds = 0;
    } else {
        // An instant frame still counts as 0.016 s, so about 126 in a row forget the rate.
        calmSeconds += std::max(seconds, FRAME_SECONDS);
        if (calmSeconds > FORGET_SLOWNESS_SECONDS) bytesPerSecond = 0;
    }
    double rate = SlowLink() ? bytesPerSecond : 0;
    // With no slow rate measured, 30000 bytes into tmux return 30000 / 1.0e6 = 0.03 s.
    if (insideTmux) rate = rate > 0 ? std::min(rate, TMUX_RATE) : TMUX_RATE;
    return rate > 0 ? (double)bytes / rate : 0;
}
