// writer.cpp - the writer thread, its "latest" slot and pacing (writer.h).
#include "platform/terminal/writer.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "platform/file_problem.h"
#include "platform/terminal/output.h"
#include "platform/terminal/session.h"

namespace {

// What the program's thread and the writer share.
struct Writer {
    std::thread thread;
    std::mutex shared;  // guards the four below
    std::condition_variable wake;
    std::unique_ptr<ConsoleModel> latest;  // the newest model; fresh while not yet sent
    bool fresh = false;
    bool showStarted = false;
    std::string controlBytes;  // to send before the next frame

    std::atomic<bool> stop{false};
    std::atomic<bool> paused{false};  // a signal handler owns the terminal
    std::atomic<bool> writing{false};
    std::atomic<bool> repaint{false};
    std::atomic<bool> synchronized{false};

    // The writer's alone, from its start.
    TerminalScreen screen;
    TerminalView view;
    ImageScreen pixels;
    FILE* log = nullptr;  // FRAME_LOG_VARIABLE's file
};
Writer Out;

// Where a measurement wants a line for each frame sent: seconds since the
// writer started, bytes, whether it is the loader's text (1) or the show
// (0), whether it went out whole (1), whether the terminal made it wait (1),
// the seconds it took to encode and to send.
const char FRAME_LOG_VARIABLE[] = "VORPALINE_TERMINAL_FRAME_LOG";

// Sends a frame without ever blocking; gives up when the writer is told to
// stop or a signal handler takes the terminal. Returns whether all went out
// and whether it had to wait for the terminal.
bool SendFrame(const std::string& bytes, bool& waited) {
    const int fd = TerminalOutputFd();
    size_t sent = 0;
    waited = false;
    while (sent < bytes.size()) {
        if (Out.stop.load() || Out.paused.load()) return false;
        Out.writing = true;
        const ssize_t n = Out.paused.load() ? 0 : write(fd, bytes.data() + sent, bytes.size() - sent);
        const int error = errno;
        Out.writing = false;
        if (n > 0) {
            sent += (size_t)n;
        } else if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
            waited = true;
            struct pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, 10);
        } else if (!(n < 0 && error == EINTR)) {
            return false;  // the terminal is gone
        }
    }
    return true;
}

// The model's bytes: an image in the pixels mode where the picture fits,
// cells otherwise. Returns whether the frame is whole (not cut short by the
// byte budget).
bool Encode(const ConsoleModel& model, bool text, TerminalViewState& view, std::string& bytes) {
    TerminalScreen& screen = Out.screen;
    ImageScreen& pixels = Out.pixels;
    if (pixels.protocol && !text) {
        QueryCellSize(pixels);
        const size_t before = bytes.size();  // the control bytes queued
        try {
            if (EncodeImageFrame(pixels, screen, model, Out.synchronized.load(), bytes)) return true;
        } catch (const std::bad_alloc&) {
            // No memory for the image: cells from now on, and why once the terminal is restored.
            bytes.resize(before);
            LeaveImageFrames(pixels, screen, bytes);
            pixels.protocol = nullptr;
            ReportFileProblem("--mode pixels", "there is not enough memory for the frame's image; showing cells instead");
        }
    }
    LeaveImageFrames(pixels, screen, bytes);
    if (!EncodeConsoleFrame(screen, model, Out.view, text, view, bytes)) {
        std::lock_guard<std::mutex> again(Out.shared);
        Out.fresh = true;  // the rest of this frame goes next time
        return false;
    }
    return true;
}

void WriterLoop() {
    std::unique_ptr<ConsoleModel> model = std::make_unique<ConsoleModel>();
    // What composing keeps from frame to frame: the writer's alone.
    auto view = std::make_unique<TerminalViewState>();
    FrameGovernor governor;
    governor.insideTmux = getenv("TMUX") != nullptr;
    std::string bytes;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    Clock::time_point nextFrame = started;
    std::unique_lock<std::mutex> lock(Out.shared);
    for (;;) {
        Out.wake.wait_for(lock, std::chrono::milliseconds(50), [] {
            return Out.stop.load() || Out.fresh || !Out.controlBytes.empty() || Out.repaint.load();
        });
        if (Out.stop.load()) return;
        if (Out.wake.wait_until(lock, nextFrame, [] { return Out.stop.load(); })) return;
        const bool repaint = Out.repaint.exchange(false);
        if (!Out.fresh && Out.controlBytes.empty() && !repaint) continue;
        const Clock::time_point taken = Clock::now();
        *model = *Out.latest;
        const bool text = !Out.showStarted;
        Out.fresh = false;
        bytes.swap(Out.controlBytes);
        Out.controlBytes.clear();
        lock.unlock();

        if (repaint) {
            QueryTerminalSize(Out.screen);
            InvalidateTerminalScreen(Out.screen);
            Out.pixels.shown = false;
        }
        Out.screen.synchronized = Out.synchronized.load();
        Out.screen.byteBudget = governor.Budget();
        const bool whole = Encode(*model, text, *view, bytes);
        if (!bytes.empty()) {
            const Clock::time_point start = Clock::now();
            bool waited = false;
            const bool sent = SendFrame(bytes, waited);
            if (!sent) InvalidateTerminalScreen(Out.screen);  // cut short: repaint when the terminal is ours again
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (Out.log)
                fprintf(Out.log, "%.4f %zu %d %d %d %.4f %.4f\n", std::chrono::duration<double>(start - started).count(),
                        bytes.size(), text ? 1 : 0, sent && whole ? 1 : 0, waited ? 1 : 0,
                        std::chrono::duration<double>(start - taken).count(), seconds);
            const double link = governor.Sent(bytes.size(), seconds, waited);
            nextFrame = std::max(taken + std::chrono::microseconds((int64_t)(FRAME_SECONDS * 1e6)),
                                 start + std::chrono::microseconds((int64_t)(link * 1e6)));
        }
        bytes.clear();
        lock.lock();
    }
}

}  // namespace

void StartWriter(const TerminalScreen& screen, const TerminalView& view, const ImageScreen& pixels) {
    Out.latest = std::make_unique<ConsoleModel>();
    Out.fresh = false;
    Out.showStarted = false;
    Out.controlBytes.clear();
    Out.stop = false;
    Out.paused = false;
    Out.screen = screen;
    Out.view = view;
    Out.pixels = pixels;
    const char* log = getenv(FRAME_LOG_VARIABLE);
    Out.log = log && *log ? fopen(log, "we") : nullptr;
    // The writer leaves every signal to the program's thread, but the faults
    // it causes itself.
    sigset_t blocked, previous;
    sigfillset(&blocked);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&blocked, s);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    Out.thread = std::thread(WriterLoop);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void StopWriter() {
    if (!Out.thread.joinable()) return;
    Out.stop = true;  // a frame in flight is dropped
    Out.wake.notify_one();
    Out.thread.join();
    if (Out.log) fclose(Out.log);
    Out.log = nullptr;
}

bool WriterRunning() { return Out.thread.joinable(); }

void QueueFrame(const ConsoleModel& model) {
    {
        std::lock_guard<std::mutex> lock(Out.shared);
        *Out.latest = model;
        Out.fresh = true;
    }
    Out.wake.notify_one();
}

void NoteShowStarted() {
    std::lock_guard<std::mutex> lock(Out.shared);
    Out.showStarted = true;
}

void QueueControl(const char* bytes) {
    {
        std::lock_guard<std::mutex> lock(Out.shared);
        Out.controlBytes += bytes;
    }
    Out.wake.notify_one();
}

void SetSynchronizedUpdates(bool synchronized) { Out.synchronized = synchronized; }

void PauseWriter() {
    Out.paused = true;
    for (int i = 0; i < 50 && Out.writing.load(); i++) {
        struct timespec ms = {0, 1000000};
        nanosleep(&ms, nullptr);
    }
}

void ResumeWriter() { Out.paused = false; }

void RepaintScreen() { Out.repaint = true; }
