// pty.cpp - a child process on a pseudo-terminal.
#include "support/linux/pty.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace support {

// Polls in slices of at most 10 ms, so the deadline is checked even while the child is silent. The
// search covers all of `output`, including text from earlier calls, but runs only after new bytes
// arrive.
void PtyChild::Read(int ms, const std::string& until) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        char buffer[65536];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return;  // the child is gone
        output.append(buffer, (size_t)n);
        if (!until.empty() && output.find(until) != std::string::npos) return;
    }
}

void PtyChild::Type(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), (ssize_t)bytes.size());
}

// Makes ms / 10 rounds, 500 for the default 5000. Each round reads before it checks for the exit,
// because a child blocked on a full terminal buffer would never end.
void PtyChild::Wait(int ms) {
    for (int i = 0; i < ms / 10 && !finished; i++) {
        Read(10);
        finished = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!finished) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        finished = true;
    }
}

bool PtyChild::Echoes() const {
    struct termios modes;
    return tcgetattr(master, &modes) == 0 && (modes.c_lflag & ECHO);
}

bool PtyChild::Cooked() const {
    struct termios modes;
    return tcgetattr(master, &modes) == 0 && (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO) &&
           (modes.c_lflag & ISIG);
}

// Meaningful only after Wait: `status` starts at 0, which decodes as a normal exit with code 0. A
// killed child gives -1.
int PtyChild::ExitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

PtyChild::~PtyChild() {
    // A child already waited for is skipped, since the system may have given its pid to another
    // process.
    if (!finished && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (master >= 0) close(master);
}

bool SpawnOnPty(PtyChild& child, const std::function<int()>& body, const char* term) {
    struct winsize size = {};
    size.ws_col = 80;
    size.ws_row = 50;
    // Text still buffered in stdio would be copied by the fork and could be written twice.
    fflush(nullptr);
    child.pid = forkpty(&child.master, nullptr, nullptr, &size);
    if (child.pid < 0) return false;
    if (child.pid == 0) {
        unsetenv("COLORTERM");
        setenv("TERM", term, 1);
        // _exit skips the exit handlers and static destructors inherited from the test process.
        _exit(body());
    }
    return true;
}

}  // namespace support
