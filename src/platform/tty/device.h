// device.h - a terminal of one's own (platform-internal): the controlling
// terminal when we are in its foreground, and its raw modes.
//
// Raw modes here are the keyboard's: no echo, no line editing, no flow
// control or CR translation, reads that never wait (VMIN 0, VTIME 0); ISIG
// is kept, so Ctrl-C still raises SIGINT.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <signal.h>
#include <termios.h>

// /dev/tty, when we are in its terminal's foreground (a background job
// touching it would be stopped by the terminal); -1 otherwise.
int OpenForegroundTerminal();

// The modes a terminal had, and the raw modes made from them.
struct TtyModes {
    int fd = -1;
    struct termios saved = {}, raw = {};
    volatile sig_atomic_t rawInForce = 0;  // read by the signal handlers
};

// Reads the modes of fd; false when fd is no terminal.
bool ReadTtyModes(TtyModes& modes, int fd);

// Puts the terminal in raw mode. Async-signal-safe.
void EnterRawModes(TtyModes& modes);

// Puts the saved modes back, when raw ones are in force; with dropUnread,
// what was typed and not read yet is dropped. Returns whether raw modes
// were in force. Async-signal-safe.
bool RestoreTtyModes(TtyModes& modes, bool dropUnread);
