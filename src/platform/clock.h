// clock.h - the millisecond tick counter and sleep.
//
// The running backend keeps the time: the real clock with 1 ms steps, or a
// headless run's virtual one. On Windows the names pass through the platform
// like the console calls (console.h).
#pragma once
#include "platform/wintypes.h"

#ifdef _WIN32
#define GetTickCount PlatformGetTickCount
#define Sleep PlatformSleep
#endif

// Milliseconds since an arbitrary start, wrapping at 2^32.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
