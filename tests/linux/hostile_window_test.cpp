// hostile_window_test.cpp - the window when the X server hangs or goes, and
// signals at every phase: SIGINT and SIGTERM end the program at once with
// the signal's status whatever X does, and a display that goes during a
// video leaves no part of it behind.
//
// Xvfb on a free display number is stopped with SIGSTOP (always continued
// before it is killed) or killed under the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/linux/xvfb.h"
#include "support/run.h"

namespace {

using Clock = std::chrono::steady_clock;

void Pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Xvfb on a display number it picks itself; its pid for stopping it.
class StoppableX {
public:
    StoppableX() { name_ = support::StartXvfb("1024x768x24", server_); }
    ~StoppableX() { End(); }
    bool Running() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }
    void Stop() { kill(server_->pid(), SIGSTOP); }
    void End() {
        if (!server_) return;
        kill(server_->pid(), SIGCONT);
        kill(server_->pid(), SIGKILL);
        server_->Finish(5);
        server_.reset();
    }

private:
    std::optional<support::Child> server_;
    std::string name_;
};

support::Child StartInWindow(const StoppableX& x, const std::vector<std::string>& args, const std::string& directory) {
    support::RunOptions options;
    options.directory = directory;
    options.timeoutSeconds = 30;
    options.environment = {{"DISPLAY", x.Name()}, {"SDL_RENDER_DRIVER", "software"}, {"SDL_AUDIODRIVER", "dummy"}};
    options.prepare = [] {
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        // Under AddressSanitizer: no leak report (SDL's GL driver) to change the exit.
        if (const char* asan = getenv("ASAN_OPTIONS"))
            setenv("ASAN_OPTIONS", (std::string(asan) + ":detect_leaks=0").c_str(), 1);
    };
    return support::StartProgram(args, options);
}

TEST(HostileWindow, SignalsEndItAtOnceAtEveryPhaseAndWhileXHangs) {
    struct Case {
        const char* what;
        bool rendering;  // on the virtual clock, writing a trace: the show runs at once
        bool space;      // SPACE starts the show
        bool hang;       // the X server is stopped first
        int signal;
    } cases[] = {
        {"at the prompt", false, false, false, SIGINT},
        {"at the prompt", false, false, false, SIGTERM},
        {"during the show", false, true, false, SIGINT},
        {"during the show", false, true, false, SIGTERM},
        {"during a rendering", true, false, false, SIGINT},
        {"while X hangs", false, false, true, SIGTERM},
        {"while X hangs during the show", false, true, true, SIGINT},
        {"while X hangs during a rendering", true, false, true, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + std::string(c.signal == SIGINT ? ", SIGINT" : ", SIGTERM"));
        StoppableX x;
        if (!x.Running()) FAIL() << "no Xvfb here";
        support::TempDir dir;
        std::vector<std::string> args = {"--window"};
        if (c.rendering) args.insert(args.end(), {"--fps", "20", "--seconds", "100", "--trace", dir / "t.trace"});
        support::Child program = StartInWindow(x, args, VORPALINE_SOURCE_DIR);
        Pause(2000);  // the window is up, at the prompt or showing
        if (c.space) {
            support::RunProgram({"search", "--onlyvisible", "--name", "^Vorpaline", "windowfocus", "--sync", "%1", "key", "space"},
                                {.program = "xdotool", .environment = {{"DISPLAY", x.Name()}}, .timeoutSeconds = 10});
            Pause(1000);
        }
        if (c.hang) {
            x.Stop();
            Pause(300);
        }
        const Clock::time_point start = Clock::now();
        kill(program.pid(), c.signal);
        const support::RunResult r = program.Finish(5);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(r.signal, c.signal) << "exit " << r.exitCode << ", " << r.errors;
        EXPECT_LT(seconds, 1.0);
        EXPECT_EQ(dir.List(), std::vector<std::string>{});
    }
}

// The X server ends during a video: one line, exit code 3, no part of the video.
TEST(HostileWindow, ADisplayLostDuringAVideoLeavesNothing) {
    StoppableX x;
    if (!x.Running()) FAIL() << "no Xvfb here";
    support::TempDir dir;
    support::Child program = StartInWindow(x, {"--window", "--fps", "20", "--seconds", "100", "--video", dir / "out.mp4"},
                                           VORPALINE_SOURCE_DIR);
    Pause(2500);
    x.End();
    const support::RunResult r = program.Finish(10);
    EXPECT_EQ(r.exitCode, 3) << r.errors;
    EXPECT_NE(r.errors.find("went away"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("XIO"), std::string::npos) << r.errors;
    EXPECT_EQ(dir.List(), std::vector<std::string>{});
}

}  // namespace
