// terminal.cpp - the terminal backend: the console model shown in a terminal.
//
// While it runs the terminal is on its alternate screen, in raw keyboard mode
// (ISIG kept, so Ctrl-C works), with autowrap off and the cursor shown only
// where the model's text cursor is visible. The program's thread never
// waits for the terminal: every change of the model is copied into one
// "latest" slot, and a writer thread encodes the newest copy against what
// the terminal shows (terminal_codec.h) and sends it in one write. A slow
// terminal thus skips frames instead of piling them up.
//
// Start-up probes, answered while we wait at most ProbeWaitMs for the device
// attributes reply: DEC mode 2026 (synchronized updates) and the kitty
// keyboard protocol (pushed with flags 2 and 8 for real key releases).
//
// Every way out restores the terminal: PlatformStop (also at exit()), and a
// handler for SIGINT, SIGTERM, SIGHUP, SIGQUIT and the fatal signals that
// writes a precomputed restore string with write(), resets the terminal modes
// with tcsetattr and raises the signal again. Ctrl-Z hands the terminal back
// until the program continues. Problem lines on standard error wait until the
// terminal is restored, so that they stay on screen.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/backend.h"
#include "platform/core/console_model.h"
#include "platform/terminal/terminal_codec.h"

static const int ProbeWaitMs = 150;
// The terminal gets at most one frame per interval (about its refresh rate);
// the program's loop runs as fast as it likes and frames in between are skipped.
static const std::chrono::milliseconds FrameInterval(16);

static const int OutputFd = STDOUT_FILENO;
// Keys come from standard input, or, when that is no terminal (vorpaline
// </dev/null), from the controlling terminal, as less and vim read them.
static int InputFd = STDIN_FILENO;
static bool InputOpenedHere = false;  // InputFd is /dev/tty, ours to close
static bool InputIsTerminal = false;
static struct termios SavedModes, RawModes;

// What enters and leaves the program's terminal state. CAN first ends any
// escape sequence that a frame write left unfinished.
static const char EnterBytes[] = "\x1b[22;0t\x1b[?1049h\x1b[?7l";
static const char KittyPush[] = "\x1b[>10u";
static const char KittyPop[] = "\x1b[<u";
static const char CancelByte[] = "\x18";
static const char LeaveBytes[] = "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l\x1b[23;0t";
static const char ProbeBytes[] = "\x1b[?2026$p\x1b[?u\x1b[c";

static std::atomic<bool> KittyPushed{false};
static std::atomic<bool> TerminalRestored{true};
static std::atomic<bool> WriterPaused{false};   // a signal handler owns the terminal
static std::atomic<bool> WriterWriting{false};
static std::atomic<bool> ResizePending{false};
static std::atomic<int> Synchronized{0};

// The writer thread and what it shares with the program's thread.
static std::thread Writer;
static std::mutex Shared;
static std::condition_variable WriterWake;
static std::unique_ptr<ConsoleModel> Latest;  // the newest model; Fresh while not yet sent
static bool Fresh = false;
static bool StopWriter = false;
static std::string ControlBytes;  // to send before the next frame
static std::unique_ptr<TerminalScreen> Shown;  // the writer's alone

// The program's thread alone.
static KeyDecoder Decoder;
static std::vector<INPUT_RECORD> EarlyEvents;  // keys typed while the probes were answered

static struct sigaction SavedActions[NSIG];
static const int RestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
static char* SignalStack = nullptr;

// ---- writing ----

// Writes everything, retrying on interruption and on a descriptor that
// someone made non-blocking. Async-signal-safe.
static void WriteFully(const char* bytes, size_t length) {
    size_t done = 0;
    int stalls = 0;
    while (done < length) {
        const ssize_t n = write(OutputFd, bytes + done, length - done);
        if (n > 0) {
            done += (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && stalls++ < 50) {
            struct pollfd p = {OutputFd, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        return;
    }
}

static void WriteString(const char* text) { WriteFully(text, strlen(text)); }

// Async-signal-safe: puts the terminal back as the program found it.
static void RestoreTerminal(int when) {
    if (TerminalRestored.exchange(true)) return;
    const int flags = fcntl(OutputFd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(OutputFd, F_SETFL, flags & ~O_NONBLOCK);
    WriteString(CancelByte);
    if (KittyPushed.load()) WriteString(KittyPop);  // the alternate screen keeps its own stack
    WriteString(LeaveBytes);
    if (InputIsTerminal) tcsetattr(InputFd, when, &SavedModes);
}

static void EnterTerminal() {
    if (InputIsTerminal) tcsetattr(InputFd, TCSANOW, &RawModes);
    WriteString(EnterBytes);
    if (KittyPushed.load()) WriteString(KittyPush);
    TerminalRestored = false;
}

// Keeps the writer thread off the terminal while a signal handler uses it.
static void PauseWriter() {
    WriterPaused = true;
    for (int i = 0; i < 200 && WriterWriting.load(); i++) {
        struct timespec ms = {0, 1000000};
        nanosleep(&ms, nullptr);
    }
}

static void QueryTerminalSize(TerminalScreen& screen) {
    struct winsize size;
    if (ioctl(OutputFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        screen.columns = size.ws_col;
        screen.rows = size.ws_row;
    }
}

static void WriterLoop() {
    std::unique_ptr<ConsoleModel> frame = std::make_unique<ConsoleModel>();
    std::string bytes;
    std::chrono::steady_clock::time_point nextWrite = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(Shared);
    for (;;) {
        WriterWake.wait_for(lock, std::chrono::milliseconds(50),
                            [] { return StopWriter || Fresh || !ControlBytes.empty() || ResizePending.load(); });
        if (StopWriter) return;
        if (WriterWake.wait_until(lock, nextWrite, [] { return StopWriter; })) return;
        const bool resize = ResizePending.exchange(false);
        if (!Fresh && ControlBytes.empty() && !resize) continue;
        *frame = *Latest;
        Fresh = false;
        bytes.swap(ControlBytes);
        ControlBytes.clear();
        lock.unlock();

        if (resize) {
            QueryTerminalSize(*Shown);
            InvalidateTerminalScreen(*Shown);
        }
        Shown->synchronized = Synchronized.load() != 0;
        EncodeTerminalFrame(*Shown, *frame, bytes);
        if (!bytes.empty()) {
            nextWrite = std::chrono::steady_clock::now() + FrameInterval;
            WriterWriting = true;
            if (WriterPaused.load())
                InvalidateTerminalScreen(*Shown);  // not sent: repaint when the terminal is ours again
            else
                WriteFully(bytes.data(), bytes.size());
            WriterWriting = false;
        }
        bytes.clear();
        lock.lock();
    }
}

static void QueueFrame() {
    {
        std::lock_guard<std::mutex> lock(Shared);
        *Latest = CurrentConsole();
        Fresh = true;
    }
    WriterWake.notify_one();
}

static void QueueControl(const char* bytes) {
    {
        std::lock_guard<std::mutex> lock(Shared);
        ControlBytes += bytes;
    }
    WriterWake.notify_one();
}

// ---- signals ----

static void OnRestoringSignal(int signal) {
    const int savedErrno = errno;
    PauseWriter();
    RestoreTerminal(TCSANOW);
    WriteHeldProblemLines();
    errno = savedErrno;
    raise(signal);  // the default action, once this handler returns (SA_RESETHAND)
}

static void OnResize(int) { ResizePending = true; }

// Ctrl-Z: give the terminal back, stop, and take it again on continuing.
static void OnSuspend(int) {
    const int savedErrno = errno;
    PauseWriter();
    const bool wasOurs = !TerminalRestored.load();
    RestoreTerminal(TCSANOW);
    signal(SIGTSTP, SIG_DFL);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
    raise(SIGTSTP);
    // Continued.
    struct sigaction again = {};
    again.sa_handler = OnSuspend;
    again.sa_flags = SA_ONSTACK | SA_RESTART;
    sigfillset(&again.sa_mask);
    sigaction(SIGTSTP, &again, nullptr);
    if (wasOurs) EnterTerminal();
    ResizePending = true;  // the screen was lost: repaint all of it
    WriterPaused = false;
    errno = savedErrno;
}

static void InstallSignalHandlers() {
    const size_t stackSize = 1 << 16;
    if (!SignalStack) SignalStack = (char*)malloc(stackSize);
    if (SignalStack) {
        stack_t stack = {};
        stack.ss_sp = SignalStack;
        stack.ss_size = stackSize;
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action = {};
    action.sa_handler = OnRestoringSignal;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigfillset(&action.sa_mask);
    for (int s : RestoringSignals) sigaction(s, &action, &SavedActions[s]);

    struct sigaction resize = {};
    resize.sa_handler = OnResize;
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, &SavedActions[SIGWINCH]);

    struct sigaction suspend = {};
    suspend.sa_handler = OnSuspend;
    suspend.sa_flags = SA_ONSTACK | SA_RESTART;
    sigfillset(&suspend.sa_mask);
    sigaction(SIGTSTP, &suspend, &SavedActions[SIGTSTP]);
}

static void RemoveSignalHandlers() {
    for (int s : RestoringSignals) sigaction(s, &SavedActions[s], nullptr);
    sigaction(SIGWINCH, &SavedActions[SIGWINCH], nullptr);
    sigaction(SIGTSTP, &SavedActions[SIGTSTP], nullptr);
}

// ---- input ----

static void HandleReplies(const TerminalReplies& replies) {
    if (replies.synchronizedOutput >= 0) Synchronized = replies.synchronizedOutput;
    if (replies.kittyKeyboard && !KittyPushed.load()) {
        KittyPushed = true;
        Decoder.kitty = true;
        if (Writer.joinable())
            QueueControl(KittyPush);
        else
            WriteString(KittyPush);
    }
    if (replies.signal) raise(replies.signal);
}

// Reads what the terminal has sent, without waiting; decodes it as one poll.
static TerminalReplies ReadTerminal(std::vector<INPUT_RECORD>& events) {
    TerminalReplies replies;
    std::string bytes;
    char chunk[4096];
    while (bytes.size() < 65536) {
        const ssize_t n = read(InputFd, chunk, sizeof chunk);  // VMIN 0, VTIME 0: never blocks
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(chunk, (size_t)n);
    }
    DecodeTerminalInput(Decoder, bytes.data(), bytes.size(), MonotonicTickCount(), events, replies);
    HandleReplies(replies);
    return replies;
}

static void TerminalReadInput(std::vector<INPUT_RECORD>& events) {
    if (!EarlyEvents.empty()) {
        events.insert(events.end(), EarlyEvents.begin(), EarlyEvents.end());
        EarlyEvents.clear();
    }
    if (InputIsTerminal) ReadTerminal(events);
}

static bool TerminalWaitForKey() {
    if (!InputIsTerminal) return false;
    std::vector<INPUT_RECORD> events;
    events.swap(EarlyEvents);
    for (;;) {
        for (const INPUT_RECORD& e : events)
            if (e.EventType == KEY_EVENT && e.Event.KeyEvent.bKeyDown) return true;
        events.clear();
        struct pollfd p = {InputFd, POLLIN, 0};
        const int ready = poll(&p, 1, (int)ESCAPE_GRACE_MS);
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN)) return false;
        ReadTerminal(events);
    }
}

// Sends the probes and reads the replies until the device attributes
// reply, which every terminal sends and which comes last.
static void ProbeTerminal() {
    if (!InputIsTerminal) return;
    WriteString(ProbeBytes);
    const DWORD start = MonotonicTickCount();
    for (;;) {
        const int left = ProbeWaitMs - (int)(MonotonicTickCount() - start);
        if (left <= 0) return;
        struct pollfd p = {InputFd, POLLIN, 0};
        const int ready = poll(&p, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(p.revents & POLLIN)) return;
        if (ReadTerminal(EarlyEvents).deviceAttributes) return;
    }
}

// ---- the backend ----

static void TerminalTextWritten(const char*, DWORD) { QueueFrame(); }
static void TerminalCellsWritten(const SMALL_RECT&) { QueueFrame(); }
static void TerminalConsoleChanged() { QueueFrame(); }

static void TerminalStop() {
    if (Writer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(Shared);
            StopWriter = true;
        }
        WriterWake.notify_one();
        Writer.join();
    }
    RestoreTerminal(TCSAFLUSH);
    RemoveSignalHandlers();
    HoldProblemLines(false);
    if (InputOpenedHere) close(InputFd);
    InputOpenedHere = false;
    InputFd = STDIN_FILENO;
}

// Standard input when it is a terminal; otherwise the controlling terminal
// when we are in its foreground (a background job touching it would be
// stopped); otherwise standard input, which then gives no keys.
static void OpenKeyboard() {
    InputFd = STDIN_FILENO;
    InputOpenedHere = false;
    if (isatty(STDIN_FILENO)) return;
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return;
    if (isatty(tty) && tcgetpgrp(tty) == getpgrp()) {
        InputFd = tty;
        InputOpenedHere = true;
    } else {
        close(tty);
    }
}

static const PlatformBackend TerminalBackend = {
    "terminal",
    TerminalStop,
    nullptr,  // tickCount: the monotonic clock
    nullptr,  // sleep
    TerminalReadInput,
    TerminalWaitForKey,
    TerminalTextWritten,
    TerminalCellsWritten,
    TerminalConsoleChanged,
    nullptr,  // noteIteration
    nullptr,  // pauseCommand
};

static bool SameTerminal(int a, int b) {
    struct stat sa, sb;
    return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

const PlatformBackend* StartTerminalBackend(const PlatformOptions&) {
    if (!isatty(OutputFd)) {
        fputs("vorpaline: standard output is not a terminal\n", stderr);
        return nullptr;
    }
    fflush(stdout);
    OpenKeyboard();
    InputIsTerminal = isatty(InputFd) && tcgetattr(InputFd, &SavedModes) == 0;
    if (InputIsTerminal) {
        RawModes = SavedModes;
        RawModes.c_iflag &= ~(tcflag_t)(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
        RawModes.c_lflag &= ~(tcflag_t)(ICANON | ECHO | IEXTEN);
        RawModes.c_cc[VMIN] = 0;
        RawModes.c_cc[VTIME] = 0;
    }
    Latest = std::make_unique<ConsoleModel>();
    Shown = std::make_unique<TerminalScreen>();
    const char* colourTerm = getenv("COLORTERM");
    Shown->trueColour = colourTerm && (strcmp(colourTerm, "truecolor") == 0 || strcmp(colourTerm, "24bit") == 0);
    QueryTerminalSize(*Shown);
    Decoder = KeyDecoder();
    EarlyEvents.clear();
    KittyPushed = false;
    Synchronized = 0;
    WriterPaused = false;
    StopWriter = false;
    ControlBytes.clear();

    InstallSignalHandlers();
    EnterTerminal();
    ProbeTerminal();
    if (SameTerminal(OutputFd, STDERR_FILENO)) HoldProblemLines(true);

    // The writer leaves every signal to the program's thread, but the faults
    // it causes itself.
    sigset_t blocked, previous;
    sigfillset(&blocked);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&blocked, s);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    Writer = std::thread(WriterLoop);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    QueueFrame();
    return &TerminalBackend;
}
