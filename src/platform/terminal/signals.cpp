// signals.cpp - the terminal backend's signal handlers (signals.h), on the
// restoring handlers of tty/signals.h.
#include "platform/terminal/signals.h"

#include <signal.h>

#include <cstdlib>

#include "platform/core/problem_lines.h"
#include "platform/terminal/session.h"
#include "platform/terminal/writer.h"
#include "platform/tty/signals.h"

namespace {

// A stack overflow must still restore the terminal.
const size_t SIGNAL_STACK_BYTES = 1 << 16;
char* SignalStack = nullptr;  // kept for the program's life once made

struct sigaction SavedResize;

void OnResize(int) { RepaintScreen(); }

const TtySignalHandlers TerminalSignals = {
    [] {
        PauseWriter();
        RestoreTerminal();
        WriteHeldProblemLines();
    },
    [] {
        PauseWriter();
        return RestoreTerminal();
    },
    [](bool wasOurs) {
        if (wasOurs) EnterTerminal();
        RepaintScreen();  // the screen was lost: repaint all of it
        ResumeWriter();
    },
    true,  // the faults too
};

}  // namespace

void InstallTerminalSignals() {
    if (!SignalStack) SignalStack = (char*)malloc(SIGNAL_STACK_BYTES);
    if (SignalStack) {
        stack_t stack = {};
        stack.ss_sp = SignalStack;
        stack.ss_size = SIGNAL_STACK_BYTES;
        sigaltstack(&stack, nullptr);
    }
    InstallTtySignals(TerminalSignals);
    struct sigaction resize = {};
    resize.sa_handler = OnResize;
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, &SavedResize);
}

void RemoveTerminalSignals() {
    RemoveTtySignals();
    sigaction(SIGWINCH, &SavedResize, nullptr);
}
