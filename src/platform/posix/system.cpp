// system.cpp - what the platform needs from a POSIX system (Linux, and the
// WebAssembly build's emulation of one): the monotonic clock, directories,
// standard error and the signals that end the program.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/core/system_calls.h"
#include "platform/system.h"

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

void WriteStandardError(const char* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = write(STDERR_FILENO, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (size_t)n;
    }
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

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

namespace {

const int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction SavedActions[3];
void (*volatile CleanUp)() = nullptr;

void OnEndingSignal(int signal) {
    if (CleanUp) CleanUp();
    raise(signal);  // the default action, once this handler returns (SA_RESETHAND)
}

}  // namespace

void OnEndingFromOutside(void (*cleanUp)()) {
    if (cleanUp && !CleanUp) {
        struct sigaction action = {};
        action.sa_handler = OnEndingSignal;
        action.sa_flags = SA_RESETHAND;
        sigfillset(&action.sa_mask);
        CleanUp = cleanUp;
        for (int i = 0; i < 3; i++) sigaction(ENDING_SIGNALS[i], &action, &SavedActions[i]);
    } else if (!cleanUp && CleanUp) {
        for (int i = 0; i < 3; i++) sigaction(ENDING_SIGNALS[i], &SavedActions[i], nullptr);
        CleanUp = nullptr;
    }
}
