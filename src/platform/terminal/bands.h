// bands.h - a frame's rows worked on in bands, side by side (platform-internal).
//
// Choosing the looks of a large frame in 16 or 256 colours takes longer
// than a frame lasts on one core; its rows are independent but for the
// colours in effect from one row to the next, so the frame is cut into
// bands of BAND_ROWS rows, each started without knowing them (a colour
// change or two more a band). The cut depends on the frame's height only,
// so the frame is the same on any machine and on any number of threads; the
// bands run on a few worker
// threads that stay for the program's life. Each band is told which of
// BAND_THREADS threads runs it, so that what it works with (a matcher and
// its caches) can be kept per thread by whoever asks for the bands.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <functional>

constexpr int BAND_ROWS = 8;
// The most threads a frame's bands run on: the calling one (0) and the
// workers (1 on). The demo, the writer and the terminal need cores too.
constexpr int BAND_THREADS = 6;

// Runs band(0, thread) to band(count - 1, thread), the calling thread taking
// its share; returns when all are done. Unless spread, all run on the calling
// thread (0): where a frame is done well within its time, handing bands to
// other threads costs more CPU (waking them, their caches) than it saves.
void RunBands(int count, const std::function<void(int band, int thread)>& band, bool spread = true);
