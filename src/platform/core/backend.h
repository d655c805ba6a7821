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
// Adding a backend: a folder of its own, whose start procedure returns its
// table, or null after a message on standard error; the folder exports one
// BackendBootstrap, which the bootstrap table (start/backends.cpp) lists.
// PlatformStart picks the backend there; PlatformStop calls its stop entry
// once.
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

// The program's screenshot (PlatformSetScreenshotTaker); nothing when it gave none.
void TakeProgramScreenshot();

// One entry of the bootstrap table: a backend as the platform's start finds it.
struct BackendBootstrap {
    BackendKind kind;
    // Whether it runs here when nobody names a backend (the automatic
    // choice takes the first entry that does); null: only when named.
    bool (*automatic)(const PlatformOptions& options);
    const PlatformBackend* (*start)(const PlatformOptions& options);
};
