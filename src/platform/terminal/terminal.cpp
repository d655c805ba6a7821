// terminal.cpp - the terminal backend: the console model shown in a terminal.
//
// Its table and its start and stop; the parts are one file each:
//   session.h  the terminal's descriptors, entering and restoring its state
//   probe.h    what the terminal can do, from the environment and asked at start-up
//   input.h    the keys, and "pause"'s wait for one
//   writer.h   the thread that encodes and sends the frames
//   view.h, encoder.h, images.h   what a frame is in the terminal's cells or pixels
//   signals.h  restoring the terminal however the program ends, Ctrl-Z, resizes
// How the console is laid out depends on the terminal's size and the render
// mode (view.h); a resize takes effect from the next frame.
//
// Every way out restores the terminal within a bounded time, even when the
// terminal has stopped reading: PlatformStop (also at exit()) and the signal
// handlers. Problem lines on standard error wait until the terminal is
// restored, so that they stay on screen.
//
// --hold S keeps time on the core's virtual clock (virtual_clock.h), 50
// frames a second counted as presented: SPACE is pressed at the prompt, and
// no frame after the one on screen at S is shown.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/core/backend.h"
#include "platform/core/console_model.h"
#include "platform/core/key_event.h"
#include "platform/core/problem_lines.h"
#include "platform/core/virtual_clock.h"
#include "platform/file_problem.h"
#include "platform/terminal/input.h"
#include "platform/terminal/probe.h"
#include "platform/terminal/session.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/writer.h"

namespace {

const int HOLD_FRAMES_PER_SECOND = 50;

struct Hold {
    double seconds = -1;   // -1: no hold
    int polls = 0;         // SPACE goes down at the first poll and up at the next
    bool reached = false;  // a frame after the held one came: nothing more is shown
};
Hold Held;

void ShowConsole() {
    if (Held.reached) return;  // the held frame stays, title and all
    QueueFrame(CurrentConsole());
}

void TerminalReadInput(std::vector<INPUT_RECORD>& events) {
    if (Held.seconds >= 0 && Held.polls < 2) {
        events.push_back(KeyEventRecord(VK_SPACE, Held.polls == 0));
        Held.polls++;
    }
    ReadTerminalInput(events);
}

void TerminalTextWritten(const char*, DWORD) { ShowConsole(); }

void TerminalCellsWritten(const SMALL_RECT&) {
    if (Held.seconds >= 0) {
        // Frame k is on screen from k / 50 s; none after the one at the hold.
        const int64_t k = VirtualClockFrames();
        VirtualClockFrameWritten();
        if ((double)k / HOLD_FRAMES_PER_SECOND > Held.seconds + 1e-9) Held.reached = true;
    }
    NoteShowStarted();
    ShowConsole();
}

void TerminalConsoleChanged() { ShowConsole(); }

void TerminalStop() {
    StopWriter();
    RestoreTerminal();
    RemoveTerminalSignals();
    HoldProblemLines(false);
    CloseTerminalSession();
}

PlatformBackend TerminalBackend = {
    "terminal",
    TerminalStop,
    nullptr,  // tickCount: the monotonic clock (the virtual one with --hold)
    nullptr,  // sleep
    TerminalReadInput,
    WaitForTerminalKey,
    TerminalTextWritten,
    TerminalCellsWritten,
    TerminalConsoleChanged,
    nullptr,  // noteIteration
    nullptr,  // pauseCommand
};

const PlatformBackend* StartTerminalBackend(const PlatformOptions& options) {
    if (!OpenTerminalSession()) return nullptr;
    TerminalOptions o = options.terminal;
    if (o.mode == TerminalMode::Pixels && getenv("TMUX")) {
        ReportFileProblem("--mode pixels", "tmux passes no images through; showing cells instead");
        o.mode = TerminalMode::Automatic;
    }
    TakeImageToErase();
    Held = Hold();
    Held.seconds = o.holdSeconds;
    if (Held.seconds >= 0) VirtualClockStart(HOLD_FRAMES_PER_SECOND);
    TerminalBackend.tickCount = Held.seconds >= 0 ? VirtualClockTickCount : nullptr;
    TerminalView view;
    view.mode = o.mode;
    view.literal = o.literal;
    view.colours = ColourSupportOf(getenv("TERM"), getenv("COLORTERM"), InsideScreen(getenv("TERM"), getenv("STY"), getenv("TMUX")));
    TerminalScreen screen;
    QueryTerminalSize(screen);
    StartTerminalInput(TakeReplies);
    // tmux 3.3 does not answer the probe but passes the mode on to terminals
    // that have it; others ignore it.
    SetSynchronizedUpdates(getenv("TMUX") != nullptr);

    InstallTerminalSignals();
    EnterTerminal();
    if (ErrorsShareTerminal()) HoldProblemLines(true);
    ImageScreen pixels;
    ProbeTerminal(o, screen, view, pixels);
    StartWriter(screen, view, pixels);
    QueueFrame(CurrentConsole());
    return &TerminalBackend;
}

// The terminal when standard output is one, and not a dumb one.
bool TerminalHere(const PlatformOptions&) {
    const char* term = getenv("TERM");
    return isatty(STDOUT_FILENO) && !(term && strcmp(term, "dumb") == 0);
}

}  // namespace

extern const BackendBootstrap TerminalBootstrap = {BackendKind::Terminal, TerminalHere, StartTerminalBackend};
