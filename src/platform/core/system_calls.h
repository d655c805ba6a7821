// system_calls.h - what each system folder provides to the rest of the
// platform (posix/system.cpp, win32/system.cpp; platform-internal). The
// system folders know no backend.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstddef>

#include "platform/wintypes.h"

// The monotonic clock, for backends that keep real time: milliseconds, and a
// sleep of at least that long.
DWORD MonotonicTickCount();
void MonotonicSleep(DWORD milliseconds);

// Calls `cleanUp` when the program is ended from outside (SIGINT, SIGTERM,
// SIGHUP; on Windows Ctrl+C, Ctrl+Break or the console closing), then lets
// it end as it would have. `cleanUp` runs in a signal handler (on Windows on
// a thread of its own) and must be async-signal-safe. Null stops it.
void OnEndingFromOutside(void (*cleanUp)());

// Writes straight to standard error, unbuffered; safe in a signal handler.
void WriteStandardError(const char* bytes, size_t length);
bool StandardErrorIsTerminal();
