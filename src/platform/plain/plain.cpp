// plain.cpp - the plain-text backend, for a standard output that is no
// terminal (or a terminal that can show nothing but text: TERM=dumb).
//
// Loader texts go to standard output exactly as written, flushed at once, so
// the start-up texts can be compared byte for byte; frames are not drawn (the
// console model still keeps them, so screenshots work).
//
// Keys come from the controlling terminal, as less and vim read them, when
// there is one and we are in its foreground: /dev/tty in raw mode (ISIG
// kept, so Ctrl-C works), decoded as the terminal backend decodes them, and
// put back as it was however the program ends. "pause" waits for a key only
// when a person can see its prompt (standard input or output is a terminal).
//
// With no terminal at all nobody can press ESC, so the show ends by itself
// as the headless renderer's does: ESC comes down 5 s after the music has
// reached the end of the show.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/core/backend.h"
#include "platform/core/system_calls.h"
#include "platform/sound.h"
#include "platform/tty/input_decoder.h"

namespace {

// The stretch of the end scene shown before a show without keys ends.
constexpr DWORD END_SCENE_MILLISECONDS = 5000;

int KeyFd = -1;                       // the controlling terminal, or -1
struct termios SavedModes;
volatile sig_atomic_t ModesChanged = 0;  // read by the signal handlers
KeyDecoder Decoder;

int64_t ShowEndSample = 0;
bool ShowEnded = false;
DWORD ShowEndedAt = 0;
bool EscapeSent = false;

const int RESTORING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction SavedActions[NSIG];
bool SignalsHandled = false;

// Async-signal-safe.
void RestoreModes() {
    if (ModesChanged && KeyFd >= 0) tcsetattr(KeyFd, TCSANOW, &SavedModes);
    ModesChanged = 0;
}

void EnterRawModes() {
    struct termios raw = SavedModes;
    raw.c_iflag &= ~(tcflag_t)(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | IEXTEN);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(KeyFd, TCSANOW, &raw) == 0) ModesChanged = 1;
}

void OnRestoringSignal(int signal) {
    const int savedErrno = errno;
    RestoreModes();
    errno = savedErrno;
    raise(signal);  // the default action, once this handler returns (SA_RESETHAND)
}

// Ctrl-Z: the terminal goes back to the shell as it was; raw again on continuing.
void OnSuspend(int) {
    const int savedErrno = errno;
    const bool wasRaw = ModesChanged != 0;
    RestoreModes();
    StopUntilContinued(OnSuspend, SA_RESTART);
    if (wasRaw) EnterRawModes();
    errno = savedErrno;
}

void HandleSignals() {
    struct sigaction action = {};
    action.sa_handler = OnRestoringSignal;
    action.sa_flags = SA_RESETHAND;
    sigfillset(&action.sa_mask);
    for (int s : RESTORING_SIGNALS) sigaction(s, &action, &SavedActions[s]);
    struct sigaction suspend = {};
    suspend.sa_handler = OnSuspend;
    suspend.sa_flags = SA_RESTART;
    sigfillset(&suspend.sa_mask);
    sigaction(SIGTSTP, &suspend, &SavedActions[SIGTSTP]);
    SignalsHandled = true;
}

void RestoreSignals() {
    if (!SignalsHandled) return;
    for (int s : RESTORING_SIGNALS) sigaction(s, &SavedActions[s], nullptr);
    sigaction(SIGTSTP, &SavedActions[SIGTSTP], nullptr);
    SignalsHandled = false;
}

// The controlling terminal, when we are in its foreground (a background job
// touching it would be stopped by the terminal).
int OpenControllingTerminal() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!isatty(fd) || tcgetpgrp(fd) != getpgrp() || tcgetattr(fd, &SavedModes) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void PlainTextWritten(const char* text, DWORD length) {
    fwrite(text, 1, length, stdout);
    fflush(stdout);
}

void PlainReadInput(std::vector<INPUT_RECORD>& events) {
    if (KeyFd >= 0) {
        std::string bytes;
        char chunk[4096];
        while (bytes.size() < 65536) {
            const ssize_t n = read(KeyFd, chunk, sizeof chunk);  // VMIN 0, VTIME 0: never blocks
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            bytes.append(chunk, (size_t)n);
        }
        TerminalReplies replies;
        DecodeTerminalInput(Decoder, bytes.data(), bytes.size(), MonotonicTickCount(), events, replies);
        if (replies.signal) raise(replies.signal);
        return;
    }
    if (EscapeSent || ShowEndSample <= 0) return;
    const DWORD now = MonotonicTickCount();
    if (!ShowEnded && (int64_t)FSOUND_GetCurrentPosition(0) >= ShowEndSample) {
        ShowEnded = true;
        ShowEndedAt = now;
    }
    if (ShowEnded && now - ShowEndedAt >= END_SCENE_MILLISECONDS) {
        INPUT_RECORD escape = {};
        escape.EventType = KEY_EVENT;
        escape.Event.KeyEvent.bKeyDown = TRUE;
        escape.Event.KeyEvent.wRepeatCount = 1;
        escape.Event.KeyEvent.wVirtualKeyCode = VK_ESCAPE;
        escape.Event.KeyEvent.uChar.AsciiChar = 27;
        events.push_back(escape);
        EscapeSent = true;
    }
}

bool PlainWaitForKey() {
    if (KeyFd < 0 || (!isatty(STDIN_FILENO) && !isatty(STDOUT_FILENO))) return false;
    for (;;) {
        struct pollfd p = {KeyFd, POLLIN, 0};
        const int ready = poll(&p, 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(p.revents & POLLIN)) return false;
        char byte;
        const ssize_t n = read(KeyFd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1;
    }
}

void PlainStop() {
    fflush(stdout);
    RestoreModes();
    RestoreSignals();
    if (KeyFd >= 0) close(KeyFd);
    KeyFd = -1;
}

const PlatformBackend PlainTextBackend = {
    "plain text",
    PlainStop,
    nullptr,  // tickCount: the monotonic clock
    nullptr,  // sleep
    PlainReadInput,
    PlainWaitForKey,
    PlainTextWritten,
    nullptr,  // cellsWritten: frames are not drawn
    nullptr,  // consoleChanged
    nullptr,  // noteIteration
    nullptr,  // pauseCommand
};

}  // namespace

static const PlatformBackend* StartPlainTextBackend(const PlatformOptions& options) {
    ShowEndSample = options.showEndSample;
    ShowEnded = false;
    EscapeSent = false;
    Decoder = KeyDecoder();
    KeyFd = OpenControllingTerminal();
    if (KeyFd >= 0) {
        HandleSignals();
        EnterRawModes();
    }
    return &PlainTextBackend;
}

namespace {
bool AlwaysHere(const PlatformOptions&) { return true; }
}  // namespace

// The last resort of the automatic choice: it runs anywhere.
extern const BackendBootstrap PlainTextBootstrap = {BackendKind::PlainText, AlwaysHere, StartPlainTextBackend};
