// plain.cpp - the plain-text backend, for a standard output that is no terminal.
//
// Loader texts go to standard output exactly as written, flushed at once, so
// the start-up texts can be compared byte for byte; frames are not drawn (the
// console model still keeps them, so screenshots work); no key is ever down.
// "pause" waits for one key only when standard input is a terminal.
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "platform/core/backend.h"

static void PlainTextWritten(const char* text, DWORD length) {
    fwrite(text, 1, length, stdout);
    fflush(stdout);
}

static bool PlainWaitForKey() {
    if (!isatty(STDIN_FILENO)) return false;
    struct termios saved, raw;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
    raw = saved;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char byte;
    const bool got = read(STDIN_FILENO, &byte, 1) == 1;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return got;
}

static void PlainStop() { fflush(stdout); }

static const PlatformBackend PlainTextBackend = {
    "plain text",
    PlainStop,
    nullptr,  // tickCount: the monotonic clock
    nullptr,  // sleep
    nullptr,  // readInput: no keys
    PlainWaitForKey,
    PlainTextWritten,
    nullptr,  // cellsWritten: frames are not drawn
    nullptr,  // consoleChanged
    nullptr,  // noteIteration
    nullptr,  // pauseCommand
};

const PlatformBackend* StartPlainTextBackend(const PlatformOptions&) { return &PlainTextBackend; }
