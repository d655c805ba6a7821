// platform.cpp - starting and stopping the backend; the clock, directory,
// "pause" and file-problem calls that go through it.
//
// PlatformStart picks the backend once (the page when the WebAssembly build
// runs in one, else the terminal when standard output is one, plain text
// otherwise, or what the options name), sets the sound clock's
// mode and makes sure PlatformStop runs however the program ends normally.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/backend.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/sound/sound_clock.h"
#include "platform/system.h"
#include "platform/file_problem.h"

const PlatformBackend* ActiveBackend = nullptr;

static bool ExitHookInstalled = false;

static void StopAtExit() { PlatformStop(); }

bool PlatformStart(const PlatformOptions& options) {
    if (ActiveBackend) return true;
    BackendKind kind = options.backend;
#ifdef __EMSCRIPTEN__
    // In a page, the page; under node there is no terminal backend.
    if (kind == BackendKind::Automatic) kind = WebPageAvailable() ? BackendKind::Web : BackendKind::PlainText;
#endif
    if (kind == BackendKind::Automatic) {
        const char* term = getenv("TERM");
        const bool dumb = term && strcmp(term, "dumb") == 0;
        kind = isatty(STDOUT_FILENO) && !dumb ? BackendKind::Terminal : BackendKind::PlainText;
    }
    SoundSetClockMode(options.mute ? SoundClockMode::WallClock : SoundClockMode::Device);
    const PlatformBackend* backend = nullptr;
    switch (kind) {
        case BackendKind::Headless: backend = StartHeadlessBackend(options); break;
#ifdef __EMSCRIPTEN__
        case BackendKind::Web: backend = StartWebBackend(options); break;
#else
        case BackendKind::Terminal: backend = StartTerminalBackend(options); break;
        case BackendKind::Window: backend = StartWindowBackend(options); break;
#endif
        default: backend = StartPlainTextBackend(options); break;
    }
    if (!backend) return false;
    ActiveBackend = backend;
    if (!ExitHookInstalled) {
        atexit(StopAtExit);
        ExitHookInstalled = true;
    }
    return true;
}

void PlatformStop() {
    const PlatformBackend* backend = ActiveBackend;
    ActiveBackend = nullptr;
    if (backend && backend->stop) backend->stop();
}

void PlatformNoteIteration(int32_t musicPosition, int32_t elapsed, int32_t scene) {
    if (ActiveBackend && ActiveBackend->noteIteration) ActiveBackend->noteIteration(musicPosition, elapsed, scene);
}

DWORD MonotonicTickCount() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (DWORD)((uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u);
}

void MonotonicSleep(DWORD milliseconds) {
    struct timespec left = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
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

BOOL CreateDirectoryA(const char* path, void*) { return path && mkdir(path, 0777) == 0 ? TRUE : FALSE; }

void GuardStandardStreams() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number is fd itself, as the lower ones are open.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// What the command interpreter's "pause" shows; the line ends once the key
// is in (or at once where nobody can answer).
void RunPauseCommand() {
    static const char prompt[] = "Press any key to continue . . .";
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    WriteConsoleA(output, prompt, sizeof prompt - 1, nullptr, nullptr);
    if (ActiveBackend && ActiveBackend->waitForKey) ActiveBackend->waitForKey();
    WriteConsoleA(output, "\n", 1, nullptr, nullptr);
}

// Problem lines, held while the terminal shows the demo's screen, in a fixed
// buffer so that a signal handler can still write them out.
static char HeldLines[16384];
static std::atomic<size_t> HeldLength{0};
static std::atomic<bool> ProblemLinesHeld{false};

void WriteHeldProblemLines() {
    const size_t length = HeldLength.exchange(0);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = write(STDERR_FILENO, HeldLines + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (size_t)n;
    }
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
