// hostile_sound_test.cpp - sound servers that hang, are out of reach or are
// not there, seen by the program itself: ESC and signals end it at once
// whatever the server does, and the show keeps the soundtrack's timing
// without a device.
//
// A PulseAudio server of the test's own (a null sink, nothing audible) is
// stopped with SIGSTOP while the program plays through it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/linux/pty.h"
#include "support/run.h"

namespace {

using support::PtyChild;
using support::SpawnOnPty;

// A private PulseAudio server with a null sink, stopped and killed with the test.
class PulseServer {
public:
    bool Start() {
        socket_ = dir_ / "native";
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            setenv("PULSE_RUNTIME_PATH", dir_.path().c_str(), 1);
            setenv("HOME", dir_.path().c_str(), 1);
            const int log = open((dir_ / "log").c_str(), O_WRONLY | O_CREAT, 0644);
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            const std::string unix = "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                   "--load=module-null-sink", unix.c_str(), (char*)nullptr);
            _exit(127);
        }
        for (int i = 0; i < 500; i++) {
            struct stat s;
            if (stat(socket_.c_str(), &s) == 0) return true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string Address() const { return "unix:" + socket_; }
    void Stop() { kill(pid_, SIGSTOP); }
    ~PulseServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGCONT);  // a stopped server must never outlive the test
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

private:
    support::TempDir dir_;
    std::string socket_;
    pid_t pid_ = -1;
};

const char* const LEAVE = "\x1b[?1049l\x1b[23;0t";

// The program plays through the server in a pty; the server hangs during the
// show; ESC or a signal ends the program within a second, the terminal restored.
TEST(HostileSound, AHungSoundServerNeverHoldsTheExit) {
    struct Case {
        int how;        // 0: ESC, else the signal
        bool atPrompt;  // the server hangs at the prompt, before the show starts
    } cases[] = {{0, false}, {SIGTERM, false}, {0, true}};
    for (const Case& c : cases) {
        const int how = c.how;
        PulseServer pulse;
        if (!pulse.Start()) FAIL() << "no PulseAudio here";
        const std::string server = pulse.Address();
        PtyChild child;
        if (!SpawnOnPty(child, [&] {
                setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
                setenv("PULSE_SERVER", server.c_str(), 1);
                if (chdir(VORPALINE_SOURCE_DIR) != 0) return 126;
                execl(VORPALINE_PROGRAM, "vorpaline", (char*)nullptr);
                return 127;
            }))
            FAIL() << "no pseudo-terminals here";
        child.Read(3000, "\x1b[c");
        child.Type("\x1b[?2026;2$y\x1b[?62;22c");
        child.Read(3000, "SPACE now to start");
        if (c.atPrompt) {
            child.Read(500);
            pulse.Stop();
        }
        child.Type(" ");
        child.Read(1000);  // playing
        if (!c.atPrompt) pulse.Stop();
        child.Read(300);
        const auto start = std::chrono::steady_clock::now();
        if (how == 0)
            child.Type("\x1b");
        else
            kill(child.pid, how);
        child.Wait(60000);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string what = std::string(how ? "SIGTERM" : "ESC") + (c.atPrompt ? ", hung at the prompt" : "");
        EXPECT_LT(seconds, 1.0) << what;
        printf("%s with the sound server stopped: ended after %.0f ms\n", what.c_str(), seconds * 1000);
        if (how == 0)
            EXPECT_EQ(child.ExitCode(), 0);
        else
            EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == how) << child.status;
        ASSERT_GE(child.output.size(), strlen(LEAVE)) << what;
        EXPECT_EQ(child.output.substr(child.output.size() - strlen(LEAVE)), LEAVE) << what;
        EXPECT_TRUE(child.Cooked()) << what;
    }
}

// Without a terminal (a service, cron): SIGINT and SIGTERM end the program
// at once, through whatever sound there is or is not; a sound system that
// cannot start is said once and the show goes on without it.
TEST(HostileSound, WithoutATerminalSignalsEndItWhateverTheSound) {
    PulseServer pulse;
    const bool havePulse = pulse.Start();
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> environment;
        int signal;
    } cases[] = {
        {"dummy driver", {{"SDL_AUDIODRIVER", "dummy"}}, SIGTERM},
        {"dummy driver", {{"SDL_AUDIODRIVER", "dummy"}}, SIGINT},
        {"unreachable server", {{"SDL_AUDIODRIVER", "pulseaudio"}, {"PULSE_SERVER", "unix:/nonexistent/native"}}, SIGTERM},
        {"a real server", {{"SDL_AUDIODRIVER", "pulseaudio"}, {"PULSE_SERVER", pulse.Address()}}, SIGINT},
        {"a real server", {{"SDL_AUDIODRIVER", "pulseaudio"}, {"PULSE_SERVER", pulse.Address()}}, SIGTERM},
        {"no such driver", {{"SDL_AUDIODRIVER", "no-such-driver"}}, SIGTERM},
    };
    for (const Case& c : cases) {
        if (!havePulse && std::string(c.what) == "a real server") continue;
        support::Child child = support::StartProgram({}, {.environment = c.environment, .timeoutSeconds = 20});
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // loaded, at the prompt
        kill(child.pid(), c.signal);
        const auto start = std::chrono::steady_clock::now();
        const support::RunResult r = child.Finish(5);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.signal, c.signal) << c.what << ": exit " << r.exitCode;
        EXPECT_LT(seconds, 1.0) << c.what;
        EXPECT_NE(r.output.find("Starting up FMOD... OK!\nLoading music... OK!"), std::string::npos) << c.what << r.output;
        if (std::string(c.what) == "no such driver") {
            EXPECT_EQ(r.errors, "vorpaline: SDL_AUDIODRIVER=no-such-driver: no such sound system here; playing without sound\n");
        }
    }
}

}  // namespace
