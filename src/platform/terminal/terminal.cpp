// terminal.cpp - the terminal backend: the console model shown in a terminal.
//
// While it runs the terminal is on its alternate screen, in raw keyboard mode
// (ISIG kept, so Ctrl-C works), with autowrap off and the cursor shown only
// where the model's text cursor is visible. How the console is laid out
// depends on the terminal's size and the render mode (terminal_view.h); a
// resize takes effect from the next frame.
//
// The program's thread never waits for the terminal: every change of the
// model is copied into one "latest" slot, and a writer thread encodes the
// newest copy against what the terminal shows (terminal_encoder.h) and sends
// it through a non-blocking descriptor of its own. A frame not yet sent is
// replaced by a newer one, so a slow terminal skips frames instead of piling
// them up. The writer paces itself (FrameGovernor): no frame before the last
// one is taken, and inside tmux or on a slow link every frame stays under
// SLOW_LINK_BUDGET bytes and the interval stretches to what the link carries.
//
// Start-up probes, answered while we wait at most PROBE_WAIT_MS for the device
// attributes reply: DEC mode 2026 (synchronized updates; inside tmux sent
// without asking), the kitty keyboard protocol (pushed with flags 2 and 8 for
// real key releases), REP (repeating the glyph before: a medium shade repeated
// once, then a cursor position report) and, with --exact-palette, an OSC 4
// colour query.
//
// Every way out restores the terminal within a bounded time, even when the
// terminal has stopped reading: PlatformStop (also at exit()), and a handler
// for SIGINT, SIGTERM, SIGHUP, SIGQUIT and the fatal signals. Both drop the
// frame in flight (the kernel's queue too), write the restore sequence
// without blocking for at most RESTORE_WAIT_MS, reset the terminal modes with
// tcsetattr and, for signals, raise the signal again. Ctrl-Z hands the
// terminal back until the program continues. Problem lines on standard error
// wait until the terminal is restored, so that they stay on screen.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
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

#include "platform/console_colours.h"
#include "platform/core/backend.h"
#include "platform/core/problem_lines.h"
#include "platform/core/system_calls.h"
#include "platform/core/console_model.h"
#include "platform/file_problem.h"
#include "platform/tty/input_decoder.h"
#include "platform/sound/sound_clock.h"
#include "platform/terminal/encoder.h"
#include "platform/terminal/images.h"
#include "platform/terminal/output.h"
#include "platform/terminal/view.h"

// Every terminal answers the device attributes request, which ends the wait;
// a busy one may take a while. The pixels mode waits longer: without the
// answers it has nothing to show.
static const int PROBE_WAIT_MS = 500;
static const int PIXELS_PROBE_WAIT_MS = 3000;

static int OutputFd = -1;  // our own non-blocking description of the terminal
static bool OutputSharesStdout = false;  // could not open one: stdout made non-blocking for the run
static int SavedStdoutFlags = 0;
// Keys come from standard input, or, when that is no terminal (vorpaline
// </dev/null), from the controlling terminal, as less and vim read them.
static int InputFd = STDIN_FILENO;
static bool InputOpenedHere = false;  // InputFd is /dev/tty, ours to close
static bool InputIsTerminal = false;
static struct termios SavedModes, RawModes;

// What enters and leaves the program's terminal state. CAN first ends any
// escape sequence that a dropped frame left unfinished.
static const char ENTER_BYTES[] = "\x1b[22;0t\x1b[?1049h\x1b[?7l";
static const char KITTY_PUSH[] = "\x1b[>10u";
static const char KITTY_POP[] = "\x1b[<u";
static const char CANCEL_BYTE[] = "\x18";
static const char LEAVE_BYTES[] = "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l\x1b[23;0t";
static const char PALETTE_RESET[] = "\x1b]104\x1b\\";
static const char PALETTE_QUERY[] = "\x1b]4;0;?\x1b\\";
static char PaletteBytes[512];  // sets entries 0-15 to the console colours

static TerminalOptions Options;
static TerminalView View;  // the writer's from its start

// Pixels mode: the protocol found at start-up (None: the mode is off) and the
// size of a cell in pixels, when the terminal does not say it on resize.
static ImageScreen Pixels;

// --hold: the virtual clock of the headless backend, frames counted as presented.
static const int HOLD_FRAMES_PER_SECOND = 50;
static int64_t HoldFrames = 0;
static int HoldPolls = 0;
static bool HoldReached = false;  // a frame after the held one came: nothing more is shown

static std::atomic<bool> KittyPushed{false};
static std::atomic<bool> PaletteSet{false};
static std::atomic<bool> TerminalRestored{true};
static std::atomic<bool> WriterPaused{false};   // a signal handler owns the terminal
static std::atomic<bool> WriterWriting{false};
static std::atomic<bool> ResizePending{false};
static std::atomic<bool> StopWriter{false};
static std::atomic<int> Synchronized{0};

// The writer thread and what it shares with the program's thread.
static std::thread Writer;
static std::mutex Shared;
static std::condition_variable WriterWake;
static std::unique_ptr<ConsoleModel> Latest;  // the newest model; Fresh while not yet sent
static bool Fresh = false;
static bool ShowStarted = false;  // a frame was presented: the loader's text is over
static std::string ControlBytes;  // to send before the next frame
static std::unique_ptr<TerminalScreen> Shown;  // the writer's alone

// The program's thread alone.
static KeyDecoder Decoder;
static std::vector<INPUT_RECORD> EarlyEvents;  // keys typed while the probes were answered

static struct sigaction SavedActions[NSIG];
static const int RESTORING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
static char* SignalStack = nullptr;

// ---- writing ----

static void WriteString(const char* text, int waitMs = RESTORE_WAIT_MS) {
    WriteWithin(OutputFd, text, strlen(text), waitMs);
}

// Async-signal-safe: puts the terminal back as the program found it,
// dropping whatever of a frame the terminal has not read yet.
static void RestoreTerminal() {
    if (TerminalRestored.exchange(true)) return;
    tcflush(OutputFd, TCOFLUSH);
    char bytes[256] = "";
    strcat(bytes, CANCEL_BYTE);
    if (KittyPushed.load()) strcat(bytes, KITTY_POP);  // the alternate screen keeps its own stack
    if (const char* erase = TakeImageToErase()) strcat(bytes, erase);
    if (PaletteSet.load()) strcat(bytes, PALETTE_RESET);
    strcat(bytes, LEAVE_BYTES);
    WriteString(bytes);
    if (OutputSharesStdout) fcntl(OutputFd, F_SETFL, SavedStdoutFlags);
    if (InputIsTerminal) {
        tcflush(InputFd, TCIFLUSH);
        tcsetattr(InputFd, TCSANOW, &SavedModes);
    }
}

static void EnterTerminal() {
    if (OutputSharesStdout) fcntl(OutputFd, F_SETFL, SavedStdoutFlags | O_NONBLOCK);
    if (InputIsTerminal) tcsetattr(InputFd, TCSANOW, &RawModes);
    WriteString(ENTER_BYTES);
    if (KittyPushed.load()) WriteString(KITTY_PUSH);
    if (PaletteSet.load()) WriteString(PaletteBytes);
    TerminalRestored = false;
}

// Keeps the writer thread off the terminal while a signal handler uses it.
// Its writes never block, so this is short.
static void PauseWriter() {
    WriterPaused = true;
    for (int i = 0; i < 50 && WriterWriting.load(); i++) {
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

// Sends a frame without ever blocking; gives up when the writer is told to
// stop or a signal handler takes the terminal. Returns whether all went out
// and whether it had to wait for the terminal.
static bool SendFrame(const std::string& bytes, bool& waited) {
    size_t sent = 0;
    waited = false;
    while (sent < bytes.size()) {
        if (StopWriter.load() || WriterPaused.load()) return false;
        WriterWriting = true;
        const ssize_t n = WriterPaused.load() ? 0 : write(OutputFd, bytes.data() + sent, bytes.size() - sent);
        const int error = errno;
        WriterWriting = false;
        if (n > 0) {
            sent += (size_t)n;
        } else if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
            waited = true;
            struct pollfd p = {OutputFd, POLLOUT, 0};
            poll(&p, 1, 10);
        } else if (!(n < 0 && error == EINTR)) {
            return false;  // the terminal is gone
        }
    }
    return true;
}

// A cell's size in pixels, where the terminal says it.
static void QueryCellSize(ImageScreen& image) {
    struct winsize size;
    if (ioctl(OutputFd, TIOCGWINSZ, &size) == 0 && size.ws_xpixel > 0 && size.ws_ypixel > 0 && size.ws_col > 0 &&
        size.ws_row > 0) {
        image.cellWidth = size.ws_xpixel / size.ws_col;
        image.cellHeight = size.ws_ypixel / size.ws_row;
    }
}

// The frame as an image, whole; false where the picture does not fit.
static bool EncodeImage(ImageScreen& image, const ConsoleModel& model, std::string& out) {
    QueryCellSize(image);
    return EncodeImageFrame(image, *Shown, model, Synchronized.load() != 0, out);
}

static void WriterLoop() {
    std::unique_ptr<ConsoleModel> model = std::make_unique<ConsoleModel>();
    TerminalFrame frame;
    FrameGovernor governor;
    governor.insideTmux = getenv("TMUX") != nullptr;
    ImageScreen image = Pixels;
    std::string bytes;
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextFrame = Clock::now();
    std::unique_lock<std::mutex> lock(Shared);
    for (;;) {
        WriterWake.wait_for(lock, std::chrono::milliseconds(50), [] {
            return StopWriter.load() || Fresh || !ControlBytes.empty() || ResizePending.load();
        });
        if (StopWriter.load()) return;
        if (WriterWake.wait_until(lock, nextFrame, [] { return StopWriter.load(); })) return;
        const bool resize = ResizePending.exchange(false);
        if (!Fresh && ControlBytes.empty() && !resize) continue;
        *model = *Latest;
        const bool text = !ShowStarted;
        Fresh = false;
        bytes.swap(ControlBytes);
        ControlBytes.clear();
        lock.unlock();

        if (resize) {
            QueryTerminalSize(*Shown);
            InvalidateTerminalScreen(*Shown);
        }
        Shown->synchronized = Synchronized.load() != 0;
        Shown->byteBudget = governor.Budget();
        if (resize) image.shown = false;
        if (!(image.protocol && !text && EncodeImage(image, *model, bytes))) {
            LeaveImageFrames(image, *Shown, bytes);
            if (!EncodeConsoleFrame(*Shown, *model, View, text, frame, bytes)) {
                std::lock_guard<std::mutex> again(Shared);
                Fresh = true;  // the rest of this frame goes next time
            }
        }
        if (!bytes.empty()) {
            const Clock::time_point start = Clock::now();
            bool waited = false;
            if (!SendFrame(bytes, waited)) InvalidateTerminalScreen(*Shown);  // cut short: repaint when the terminal is ours again
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            nextFrame = start + std::chrono::microseconds((int64_t)(governor.Sent(bytes.size(), seconds, waited) * 1e6));
        }
        bytes.clear();
        lock.lock();
    }
}

static void QueueFrame() {
    if (HoldReached) return;  // the held frame stays, title and all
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
    RestoreTerminal();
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
    RestoreTerminal();
    StopUntilContinued(OnSuspend, SA_ONSTACK | SA_RESTART);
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
    for (int s : RESTORING_SIGNALS) sigaction(s, &action, &SavedActions[s]);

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
    for (int s : RESTORING_SIGNALS) sigaction(s, &SavedActions[s], nullptr);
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
            QueueControl(KITTY_PUSH);
        else
            WriteString(KITTY_PUSH);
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
    if (Options.holdSeconds >= 0 && HoldPolls < 2) {  // SPACE at the prompt: down, then up at the next poll
        INPUT_RECORD space = {};
        space.EventType = KEY_EVENT;
        space.Event.KeyEvent.bKeyDown = HoldPolls == 0;
        space.Event.KeyEvent.wRepeatCount = 1;
        space.Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
        space.Event.KeyEvent.uChar.AsciiChar = ' ';
        events.push_back(space);
        HoldPolls++;
    }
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
static TerminalReplies ProbeTerminal() {
    TerminalReplies all;
    if (!InputIsTerminal) return all;
    // REP: a medium shade repeated once moves the cursor to the third
    // column. Some terminals (tmux 3.3) repeat only ASCII and silently drop
    // the REP after a UTF-8 glyph, which would leave every cell after it
    // out of place; they must not pass.
    std::string probes = "\x1b[?2026$p\x1b[?u\x1b[H\xe2\x96\x92\x1b[b\x1b[6n";
    if (Options.exactPalette) probes += PALETTE_QUERY;
    if (Options.mode == TerminalMode::Pixels) probes += std::string(KITTY_QUERY) + "\x1b[14t\x1b[16t";
    probes += "\x1b[c";
    WriteString(probes.c_str());
    Decoder.replies = true;
    const DWORD start = MonotonicTickCount();
    for (;;) {
        const int wait = Options.mode == TerminalMode::Pixels ? PIXELS_PROBE_WAIT_MS : PROBE_WAIT_MS;
        const int left = wait - (int)(MonotonicTickCount() - start);
        if (left <= 0) break;
        struct pollfd p = {InputFd, POLLIN, 0};
        const int ready = poll(&p, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(p.revents & POLLIN)) break;
        const TerminalReplies replies = ReadTerminal(EarlyEvents);
        all.palette |= replies.palette;
        all.kittyGraphics |= replies.kittyGraphics;
        all.sixel |= replies.sixel;
        if (replies.windowWidth) all.windowWidth = replies.windowWidth, all.windowHeight = replies.windowHeight;
        if (replies.cellWidth) all.cellWidth = replies.cellWidth, all.cellHeight = replies.cellHeight;
        if (replies.cursorColumn) all.cursorColumn = replies.cursorColumn;
        if (replies.deviceAttributes) break;
    }
    Decoder.replies = false;
    return all;
}

// ---- the backend ----

static void TerminalTextWritten(const char*, DWORD) { QueueFrame(); }
static void TerminalCellsWritten(const SMALL_RECT&) {
    if (Options.holdSeconds >= 0) {
        // Frame k is on screen from k / 50 s; none after the one at the hold.
        const int64_t k = HoldFrames++;
        if ((double)k / HOLD_FRAMES_PER_SECOND > Options.holdSeconds + 1e-9) HoldReached = true;
    }
    {
        std::lock_guard<std::mutex> lock(Shared);
        ShowStarted = true;
    }
    QueueFrame();
}

static double HoldMilliseconds() { return (double)HoldFrames * 1000.0 / HOLD_FRAMES_PER_SECOND + 1e-6; }
static DWORD HoldTickCount() { return (DWORD)(HoldFrames * 1000 / HOLD_FRAMES_PER_SECOND); }
static void TerminalConsoleChanged() { QueueFrame(); }

static void TerminalStop() {
    if (Writer.joinable()) {
        StopWriter = true;  // a frame in flight is dropped
        WriterWake.notify_one();
        Writer.join();
    }
    RestoreTerminal();
    RemoveSignalHandlers();
    HoldProblemLines(false);
    if (OutputFd >= 0 && !OutputSharesStdout) close(OutputFd);
    OutputFd = -1;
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

static PlatformBackend TerminalBackend = {
    "terminal",
    TerminalStop,
    nullptr,  // tickCount: the monotonic clock (the virtual one with --hold)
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

// A description of the terminal of its own, so that making it non-blocking
// leaves standard output as it is.
static bool OpenOutput() {
    const char* name = ttyname(STDOUT_FILENO);
    OutputFd = name ? open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    OutputSharesStdout = OutputFd < 0;
    if (OutputSharesStdout) {
        OutputFd = STDOUT_FILENO;
        SavedStdoutFlags = fcntl(OutputFd, F_GETFL);
        if (SavedStdoutFlags < 0) return false;
    }
    return true;
}

static void MakePaletteBytes() {
    std::string bytes = "\x1b]4";
    for (int ansi = 0; ansi < 16; ansi++) {
        const int console = (ansi & 8) | ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2);
        char entry[32];
        snprintf(entry, sizeof entry, ";%d;rgb:%02x/%02x/%02x", ansi, CONSOLE_COLOURS[console].red,
                 CONSOLE_COLOURS[console].green, CONSOLE_COLOURS[console].blue);
        bytes += entry;
    }
    bytes += "\x1b\\";
    snprintf(PaletteBytes, sizeof PaletteBytes, "%s", bytes.c_str());
}

static const PlatformBackend* StartTerminalBackend(const PlatformOptions& options) {
    if (!isatty(STDOUT_FILENO)) {
        fputs("vorpaline: standard output is not a terminal\n", stderr);
        return nullptr;
    }
    fflush(stdout);
    if (!OpenOutput()) {
        fputs("vorpaline: the terminal cannot be written to\n", stderr);
        return nullptr;
    }
    OpenKeyboard();
    InputIsTerminal = isatty(InputFd) && tcgetattr(InputFd, &SavedModes) == 0;
    if (InputIsTerminal) {
        RawModes = SavedModes;
        RawModes.c_iflag &= ~(tcflag_t)(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
        RawModes.c_lflag &= ~(tcflag_t)(ICANON | ECHO | IEXTEN);
        RawModes.c_cc[VMIN] = 0;
        RawModes.c_cc[VTIME] = 0;
    }
    Options = options.terminal;
    if (Options.mode == TerminalMode::Pixels && getenv("TMUX")) {
        ReportFileProblem("--mode pixels", "tmux passes no images through; showing cells instead");
        Options.mode = TerminalMode::Automatic;
    }
    Pixels = ImageScreen();
    TakeImageToErase();
    HoldFrames = 0;
    HoldPolls = 0;
    HoldReached = false;
    TerminalBackend.tickCount = Options.holdSeconds >= 0 ? HoldTickCount : nullptr;
    if (Options.holdSeconds >= 0) {
        SoundSetClockMode(SoundClockMode::Virtual);
        SoundSetVirtualTimeSource(HoldMilliseconds);
    }
    View.mode = Options.mode;
    View.literal = Options.literal;
    View.colours = ColourSupportOf(getenv("TERM"), getenv("COLORTERM"));
    MakePaletteBytes();
    Latest = std::make_unique<ConsoleModel>();
    Shown = std::make_unique<TerminalScreen>();
    QueryTerminalSize(*Shown);
    Decoder = KeyDecoder();
    EarlyEvents.clear();
    KittyPushed = false;
    PaletteSet = false;
    // tmux 3.3 does not answer the probe but passes the mode on to terminals
    // that have it; others ignore it.
    Synchronized = getenv("TMUX") ? 1 : 0;
    WriterPaused = false;
    StopWriter = false;
    ShowStarted = false;
    ControlBytes.clear();

    InstallSignalHandlers();
    EnterTerminal();
    if (SameTerminal(STDOUT_FILENO, STDERR_FILENO)) HoldProblemLines(true);
    const TerminalReplies replies = ProbeTerminal();
    Shown->repeat = replies.cursorColumn == 3;
    if (Options.mode == TerminalMode::Pixels) {
        Pixels.protocol = replies.kittyGraphics ? &KittyImages : replies.sixel ? &SixelImages : nullptr;
        Pixels.cellWidth = replies.cellWidth, Pixels.cellHeight = replies.cellHeight;
        if (Pixels.cellWidth == 0 && replies.windowWidth > 0) {
            Pixels.cellWidth = replies.windowWidth / Shown->columns;
            Pixels.cellHeight = replies.windowHeight / Shown->rows;
        }
        if (!Pixels.protocol)
            ReportFileProblem("--mode pixels",
                              "the terminal shows no images (it answers neither the kitty graphics query nor lists "
                              "sixel among its attributes); showing cells instead");
        View.mode = TerminalMode::Automatic;  // the text before the show, and where the picture does not fit
    }
    if (Options.exactPalette) {
        if (replies.palette) {
            PaletteSet = true;
            WriteString(PaletteBytes);
            View.colours.exactPalette = true;
        } else {
            ReportFileProblem("--exact-palette", "the terminal does not answer colour queries; its own colours stay");
        }
    }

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

// The terminal when standard output is one, and not a dumb one.
static bool TerminalHere(const PlatformOptions&) {
    const char* term = getenv("TERM");
    return isatty(STDOUT_FILENO) && !(term && strcmp(term, "dumb") == 0);
}

extern const BackendBootstrap TerminalBootstrap = {BackendKind::Terminal, TerminalHere, StartTerminalBackend};
