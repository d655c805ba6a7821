// signals.h - giving the terminal back however the program ends or stops
// (platform-internal).
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT (and, where asked for, the faults
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT) run `leave`, and the signal is raised again: the handler is reset as
// it runs (SA_RESETHAND), so the program ends as it would have. Ctrl-Z
// (SIGTSTP) runs `stop`, stops the process as Ctrl-Z would have, and once it
// is continued runs `resume` with what `stop` returned. Every handler keeps
// errno and blocks all other signals while it runs. The three procedures run
// in signal handlers and must be async-signal-safe.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif

struct TtySignalHandlers {
    void (*leave)();
    bool (*stop)();  // returns whether the terminal was ours, for resume
    void (*resume)(bool wasOurs);
    // The faults too, every handler then on the alternate signal stack,
    // which the caller sets up (sigaltstack), where the system has one.
    bool faults;
};

// Installs the handlers (the previous ones are kept); RemoveTtySignals puts
// those back. One set at a time.
void InstallTtySignals(const TtySignalHandlers& handlers);
void RemoveTtySignals();
