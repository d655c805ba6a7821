// api_calls.cpp - the platform API's calls that go through the running
// backend (the clock, "pause"), the program's screenshot for a held frame
// and the file-problem lines.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/core/backend.h"
#include "platform/core/console_model.h"
#include "platform/core/problem_lines.h"
#include "platform/core/system_calls.h"
#include "platform/file_problem.h"
#include "platform/system.h"

const PlatformBackend* ActiveBackend = nullptr;

static void (*ScreenshotTaker)() = nullptr;

void PlatformSetScreenshotTaker(void (*takeScreenshot)()) { ScreenshotTaker = takeScreenshot; }

void TakeProgramScreenshot() {
    if (ScreenshotTaker) ScreenshotTaker();
}

DWORD GetTickCount() {
    if (ActiveBackend && ActiveBackend->tickCount) return ActiveBackend->tickCount();
    return MonotonicTickCount();
}

void Sleep(DWORD milliseconds) {
    if (ActiveBackend && ActiveBackend->sleep)
        ActiveBackend->sleep(milliseconds);
    else
        MonotonicSleep(milliseconds);
}

// The system's own "pause" where the backend has one; otherwise what the
// command interpreter shows, on the console model, with the line ended once
// the key is in (or at once where nobody can answer).
void RunPauseCommand() {
    if (ActiveBackend && ActiveBackend->pauseCommand) {
        ActiveBackend->pauseCommand();
        return;
    }
    static const char prompt[] = "Press any key to continue . . .";
    HANDLE output = ModelGetStdHandle(STD_OUTPUT_HANDLE);
    ModelWriteConsoleA(output, prompt, sizeof prompt - 1, nullptr, nullptr);
    if (ActiveBackend && ActiveBackend->waitForKey) ActiveBackend->waitForKey();
    ModelWriteConsoleA(output, "\n", 1, nullptr, nullptr);
}

// Problem lines, held while the terminal shows the demo's screen, in a fixed
// buffer so that a signal handler can still write them out.
static char HeldLines[16384];
static std::atomic<size_t> HeldLength{0};
static std::atomic<bool> ProblemLinesHeld{false};

void WriteHeldProblemLines() {
    const size_t length = HeldLength.exchange(0);
    WriteStandardError(HeldLines, length);
}

void HoldProblemLines(bool hold) {
    ProblemLinesHeld = hold;
    if (!hold) WriteHeldProblemLines();
}

void ReportFileProblem(const char* path, const char* problem) {
    std::string line = "vorpaline: ";
    line += path ? path : "(no file)";
    line += ": ";
    line += problem ? problem : "unreadable";
    line += "\n";
    if (ProblemLinesHeld) {
        const size_t held = HeldLength.load();
        const size_t room = sizeof HeldLines - held;
        if (line.size() <= room) {
            memcpy(HeldLines + held, line.data(), line.size());
            HeldLength.store(held + line.size());
        }
        return;
    }
    fputs(line.c_str(), stderr);
    fflush(stderr);
}
