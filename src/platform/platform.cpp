// platform.cpp - backend selection (a first version: plain text only).
#include "platform/platform.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/clock.h"
#include "platform/system.h"
#include <sys/stat.h>

// Starting reports success without reading its options, so stopping and the iteration note have
// nothing to undo or record; time, sleeping and directories go straight to the system.
bool PlatformStart(const PlatformOptions&) { return true; }
void PlatformStop() {}
void PlatformNoteIteration(int32_t, int32_t, int32_t) {}

DWORD GetTickCount() {
    using namespace std::chrono;
    // The cast may drop high bits, so compare readings by unsigned difference.
    return (DWORD)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

BOOL CreateDirectoryA(const char* path, void*) { return mkdir(path, 0777) == 0; }

void RunPauseCommand() {}

void ReportFileProblem(const char* path, const char* problem) { fprintf(stderr, "vorpaline: %s: %s\n", path, problem); }
