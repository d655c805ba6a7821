// signals.cpp - the restoring and the Ctrl-Z signal handlers (signals.h).
#include "platform/tty/signals.h"

#include <signal.h>

#include <cerrno>

namespace {

const int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct SignalState {
    TtySignalHandlers handlers = {};
    bool installed = false;
    int flags = 0;  // SA_ONSTACK with the faults
    struct sigaction saved[NSIG];
};
SignalState Signals;

void OnEndingSignal(int signal) {
    const int savedErrno = errno;
    Signals.handlers.leave();
    errno = savedErrno;
    raise(signal);  // the default action, once this handler returns (SA_RESETHAND)
}

void OnSuspend(int);

void HandleSuspend(struct sigaction* previous) {
    struct sigaction action = {};
    action.sa_handler = OnSuspend;
    action.sa_flags = Signals.flags | SA_RESTART;
    sigfillset(&action.sa_mask);
    sigaction(SIGTSTP, &action, previous);
}

// From the SIGTSTP handler: stops the process as Ctrl-Z would have (the
// default action, SIGTSTP let through while the handler runs), and once it
// is continued installs the handler again.
void StopUntilContinued() {
    signal(SIGTSTP, SIG_DFL);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
    raise(SIGTSTP);
    HandleSuspend(nullptr);  // continued
}

// Ctrl-Z: give the terminal back, stop, and take it again on continuing.
void OnSuspend(int) {
    const int savedErrno = errno;
    const bool wasOurs = Signals.handlers.stop();
    StopUntilContinued();
    Signals.handlers.resume(wasOurs);
    errno = savedErrno;
}

}  // namespace

void InstallTtySignals(const TtySignalHandlers& handlers) {
    if (Signals.installed) RemoveTtySignals();
    Signals.handlers = handlers;
    Signals.flags = handlers.faults ? SA_ONSTACK : 0;
    struct sigaction action = {};
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_RESETHAND | Signals.flags;
    sigfillset(&action.sa_mask);
    for (int s : ENDING_SIGNALS) sigaction(s, &action, &Signals.saved[s]);
    if (handlers.faults)
        for (int s : FAULT_SIGNALS) sigaction(s, &action, &Signals.saved[s]);
    HandleSuspend(&Signals.saved[SIGTSTP]);
    Signals.installed = true;
}

void RemoveTtySignals() {
    if (!Signals.installed) return;
    for (int s : ENDING_SIGNALS) sigaction(s, &Signals.saved[s], nullptr);
    if (Signals.handlers.faults)
        for (int s : FAULT_SIGNALS) sigaction(s, &Signals.saved[s], nullptr);
    sigaction(SIGTSTP, &Signals.saved[SIGTSTP], nullptr);
    Signals.installed = false;
}
