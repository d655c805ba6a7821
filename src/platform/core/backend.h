// backend.h - what a backend supplies to the platform layer (platform-internal).
//
// The console calls (console.cpp) keep one model of the 80 x 50 console and
// tell the running backend about every change of it; the clock, the input
// queue and the "pause" come from the backend. A backend is a table of
// procedures; any entry may be null, which means:
//
//   tickCount / sleep   the monotonic clock / a real sleep
//   readInput           no key is ever pressed
//   waitForKey          nobody can answer: "pause" returns at once
//   pauseCommand        "pause" is the platform's: its prompt on the console
//                       model, then waitForKey
//   textWritten, cellsWritten, consoleChanged, noteIteration   ignored
//
// Adding a backend: write one file with its Start procedure (declared below),
// returning its table or null after a message on standard error.
// PlatformStart picks the backend; PlatformStop calls its stop entry once.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/wintypes.h"

struct PlatformBackend {
    const char* name;

    // Restores whatever the backend changed. Called once, by PlatformStop.
    void (*stop)();

    DWORD (*tickCount)();
    void (*sleep)(DWORD milliseconds);

    // One poll of the keyboard: appends the key events that became due since
    // the previous call. Called by the console only when the previous batch
    // has been read out entirely, so everything appended here reaches the
    // program in one ReadConsoleInputA batch.
    void (*readInput)(std::vector<INPUT_RECORD>& events);

    // Waits for one key press where a person can answer; false at once
    // otherwise.
    bool (*waitForKey)();

    // Loader text, exactly as the program wrote it with WriteConsoleA, after
    // the model took it.
    void (*textWritten)(const char* text, DWORD length);

    // A block of cells was written (a presented frame); region is the part
    // of the screen buffer really written.
    void (*cellsWritten)(const SMALL_RECT& region);

    // The title, the cursor visibility or the text attribute changed.
    void (*consoleChanged)();

    void (*noteIteration)(int32_t musicPosition, int32_t elapsed, int32_t scene);

    // Runs the system's own "pause" command (the Windows console's).
    void (*pauseCommand)();
};

// The running backend; null before PlatformStart and after PlatformStop
// (the console then keeps its model and nothing more).
extern const PlatformBackend* ActiveBackend;

const PlatformBackend* StartHeadlessBackend(const PlatformOptions& options);
// This system's interactive backends, by options.backend: on POSIX systems
// the terminal, a window or plain text, in the WebAssembly build the page or
// plain text (posix/system.cpp), on Windows the console itself
// (win32/console.cpp).
const PlatformBackend* StartSystemBackend(const PlatformOptions& options);
const PlatformBackend* StartPlainTextBackend(const PlatformOptions& options);
const PlatformBackend* StartTerminalBackend(const PlatformOptions& options);
const PlatformBackend* StartWindowBackend(const PlatformOptions& options);
#ifdef __EMSCRIPTEN__
const PlatformBackend* StartWebBackend(const PlatformOptions& options);
// True when the program runs in its web page (not under node).
bool WebPageAvailable();
#endif

// What differs between the systems besides the backends (posix/system.cpp,
// win32/system.cpp).
// The monotonic clock, for backends that keep real time: milliseconds, and a
// sleep of at least that long.
DWORD MonotonicTickCount();
void MonotonicSleep(DWORD milliseconds);
// Calls `cleanUp` when the program is ended from outside (SIGINT, SIGTERM,
// SIGHUP; on Windows Ctrl+C, Ctrl+Break or the console closing), then lets
// it end as it would have. `cleanUp` runs in a signal handler (on Windows on
// a thread of its own) and must be async-signal-safe. Null stops it.
void OnEndingFromOutside(void (*cleanUp)());
// POSIX systems only, for the backends that own a terminal: from a SIGTSTP
// handler that has given the terminal back, stops the process as Ctrl-Z
// would have, and once it is continued installs handler again with flags.
// Async-signal-safe.
void StopUntilContinued(void (*handler)(int), int flags);
// Writes straight to standard error, unbuffered; safe in a signal handler.
void WriteStandardError(const char* bytes, size_t length);
bool StandardErrorIsTerminal();

// Standard error lines held back while the terminal is not fit to show them
// (the terminal backend holds them until it has restored the terminal).
void HoldProblemLines(bool hold);
// Writes the held lines now; safe in a signal handler.
void WriteHeldProblemLines();
