// system.cpp - what the platform needs from Windows besides the console: the
// monotonic clock and standard error.
#include <io.h>
#include <windows.h>

#include "platform/core/system_calls.h"
#include "platform/system.h"

// Milliseconds from the performance counter: GetTickCount moves in steps of
// 10 to 16 ms on many systems (and under wine), too coarse for the demo's
// per-frame timing. Wraps at 2^32 like GetTickCount.
DWORD MonotonicTickCount() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return (int64_t)f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const int64_t ticks = now.QuadPart;
    return (DWORD)((uint64_t)(ticks / frequency * 1000 + ticks % frequency * 1000 / frequency));
}

// Sleeps in 1 ms steps once the console backend has asked for the timer's
// finest period (timeBeginPeriod).
void MonotonicSleep(DWORD milliseconds) { Sleep(milliseconds); }

void WriteStandardError(const char* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        const int n = _write(2, bytes + done, (unsigned)(length - done));
        if (n <= 0) break;
        done += (size_t)n;
    }
}

bool StandardErrorIsTerminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

namespace {

void (*volatile CleanUp)() = nullptr;

// Runs on a thread of its own; FALSE lets the next handler (the one that
// ends the process) have the event.
BOOL WINAPI OnConsoleEvent(DWORD) {
    if (CleanUp) CleanUp();
    return FALSE;
}

}  // namespace

void OnEndingFromOutside(void (*cleanUp)()) {
    if (cleanUp && !CleanUp) {
        CleanUp = cleanUp;
        SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    } else if (!cleanUp && CleanUp) {
        SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
        CleanUp = nullptr;
    }
}

// A Windows program started without standard handles gets none, and the C
// runtime's files never take their place: nothing to guard.
void GuardStandardStreams() {}
