// headless_run.h - the headless run driven by another backend (platform-internal).
//
// The window backend on the virtual clock starts the headless backend for
// its clock and its outputs (trace, pictures, video) and calls its table's
// entries, but gives the program the keys itself: a person's keys instead of
// the headless run's own SPACE and ESC. These calls tell it where the run is.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include "platform/core/backend.h"

// Starts the headless run for the options' outputs, as the headless
// backend's bootstrap does; its table's entries are then the caller's to call.
const PlatformBackend* StartHeadlessBackend(const PlatformOptions& options);

// The run has written the frames it was asked for, or an output failed: the
// program should be given ESC now.
bool HeadlessEscapeDue();

// ESC has reached the program (from a person or because it was due): the
// outputs are completed when the main loop ends.
void HeadlessEscapeGiven();

// The main loop has seen ESC and ended its last iteration.
bool HeadlessFinished();

// An output failed; the run ends with exit code 2 at PlatformStop.
bool HeadlessFailed();
