// session.h - the terminal while the backend has it (platform-internal): its
// descriptors, the state it is put in and restored from, the palette.
//
// While the backend runs the terminal is on its alternate screen, with
// autowrap off, the keyboard in raw mode (tty/device.h), the kitty keyboard
// protocol pushed where the terminal has it and, with --exact-palette,
// entries 0-15 of its palette set to the console colours. Output goes
// through a non-blocking description of the terminal of our own, so that
// standard output stays as it is; keys come from standard input, or, when
// that is no terminal (vorpaline </dev/null), from the controlling terminal,
// as less and vim read them.
//
// RestoreTerminal puts all of that back within a bounded time, even when the
// terminal has stopped reading: it drops the frame in flight (the kernel's
// queue too) and writes the restore sequence without blocking for at most
// RESTORE_WAIT_MS. It is async-signal-safe.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include "platform/terminal/encoder.h"
#include "platform/terminal/images.h"

// The kitty keyboard protocol with flags 2 and 8: real key releases, and
// every key as an escape code.
constexpr const char* KITTY_KEYBOARD_PUSH = "\x1b[>10u";

// Opens the terminal's output and the keyboard; false, after a message on
// standard error, when standard output is no terminal or cannot be written.
bool OpenTerminalSession();
// Closes what OpenTerminalSession opened.
void CloseTerminalSession();

// Puts the terminal in the program's state (again, after Ctrl-Z).
void EnterTerminal();
// Puts it back as the program found it; returns whether it was in the
// program's state. Async-signal-safe.
bool RestoreTerminal();

// Writes to the terminal, waiting at most RESTORE_WAIT_MS for it.
void WriteToTerminal(const char* text);

int TerminalOutputFd();
// The keyboard, or -1 when there is no terminal to read keys from.
int TerminalKeyboardFd();
// Whether standard error goes to the same terminal (its lines must wait).
bool ErrorsShareTerminal();

// The terminal's size in cells, and in pixels a cell, where it says them.
void QueryTerminalSize(TerminalScreen& screen);
void QueryCellSize(ImageScreen& image);

// The kitty keyboard protocol is to be pushed: true the first time, when the
// caller sends KITTY_KEYBOARD_PUSH; the way out pops it.
bool MarkKittyKeyboardPushed();
// Sets palette entries 0-15 to the console colours; the way out resets them.
void SetConsolePalette();
