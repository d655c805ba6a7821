// bands.h - a frame's rows worked on in bands, side by side (platform-internal).
//
// Choosing the looks of a large frame in 16 or 256 colours takes longer
// than a frame lasts on one core; its rows are independent but for the
// colours in effect from one row to the next, so the frame is cut into
// bands of BAND_ROWS rows, each started without knowing them (a colour
// change or two more a band). The cut depends on the frame's height only,
// so the frame is the same on any machine; the bands run on a few worker
// threads that stay for the program's life, each with its own matchers.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <functional>

constexpr int BAND_ROWS = 8;

// Runs band(0) to band(count - 1), the calling thread taking its share;
// returns when all are done.
void RunBands(int count, const std::function<void(int)>& band);
