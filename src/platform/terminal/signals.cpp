// signals.cpp - the terminal backend's signal handlers (signals.h), on the
// restoring handlers of tty/signals.h.
#include "platform/terminal/signals.h"

#include <signal.h>

#include "platform/core/problem_lines.h"
#include "platform/terminal/session.h"
#include "platform/terminal/writer.h"
#include "platform/tty/signals.h"

namespace {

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
