// clock.h - the millisecond tick counter and sleep.
#pragma once
#include "platform/wintypes.h"

// Milliseconds since an arbitrary start, wrapping at 2^32.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
