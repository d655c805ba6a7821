// xvfb.cpp - an X server of the test's own (xvfb.h).
#include "support/linux/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace support {

std::string StartXvfb(const std::string& screen, std::optional<Child>& server) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    // Only the read end is closed on exec. The server must inherit the write end under the same
    // number, which -displayfd passes to it.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    RunOptions options;
    options.program = "Xvfb";
    options.discardOutput = true;
    server.emplace(StartProgram(
        {"-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, options));
    // With our copy closed, a server that dies early gives end of file, and the loop stops before
    // the 20 s are up.
    close(fds[1]);
    std::string number;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    // The number may arrive in pieces, so only the newline completes it: "9" then "9\n" gives
    // ":99".
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
        struct pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c[16];
        const ssize_t n = read(fds[0], c, sizeof c);
        if (n <= 0) break;
        number.append(c, (size_t)n);
    }
    close(fds[0]);
    const size_t end = number.find('\n');
    return end == std::string::npos ? "" : ":" + number.substr(0, end);
}

}  // namespace support
