// run.cpp - starts a program with pipes on its standard output and error and
// reads both until it ends or its time is up (POSIX; run_windows.cpp on Windows).
#ifndef _WIN32
#include "support/run.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace support {

namespace {

// Reads what is there without waiting; false once the pipe is closed.
bool Drain(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, (size_t)n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // EAGAIN means the pipe is empty but still open; end of file or another error gives
            // false. This relies on the read end being non-blocking, as otherwise read would wait
            // here.
            return n < 0 && errno == EAGAIN;
        }
    }
}

// In the child: standard streams in place, then the program. Never returns.
[[noreturn]] void StartChild(const std::vector<std::string>& args, const RunOptions& options, int input, int out,
                             int err) {
    setpgid(0, 0);  // its own group, so that a timeout also ends what it started
    if (dup2(input, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    if (chdir(options.directory.c_str()) != 0) {
        dprintf(2, "run: cannot enter %s: %s\n", options.directory.c_str(), strerror(errno));
        _exit(127);
    }
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(options.program.c_str(), argv.data());
    dprintf(2, "run: cannot start %s: %s\n", options.program.c_str(), strerror(errno));
    _exit(127);
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& args, const RunOptions& options) {
    RunResult result;
    std::string command = options.program;
    for (const std::string& arg : args) command += " " + arg;

    // Standard input from an unnamed file: no writer to keep alive, no SIGPIPE.
    int input = -1;
    if (options.input) {
        FILE* file = tmpfile();
        if (!file || fwrite(options.input->data(), 1, options.input->size(), file) != options.input->size() ||
            fflush(file) != 0) {
            ADD_FAILURE() << "cannot hold standard input for " << command;
            if (file) fclose(file);
            return result;
        }
        input = dup(fileno(file));
        fclose(file);
        lseek(input, 0, SEEK_SET);
    } else {
        input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    int out[2], err[2];
    if (input < 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot set up the standard streams for " << command;
        return result;
    }
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) StartChild(args, options, input, out[1], err[1]);
    close(input);
    close(out[1]);
    close(err[1]);
    if (child < 0) {
        close(out[0]);
        close(err[0]);
        ADD_FAILURE() << "cannot fork for " << command;
        return result;
    }
    setpgid(child, child);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    bool outOpen = true, errOpen = true, exited = false;
    int status = 0;
    while (!exited) {
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        poll(fds, 2, 20);
        if (outOpen) outOpen = Drain(out[0], result.output);
        if (errOpen) errOpen = Drain(err[0], result.errors);
        exited = waitpid(child, &status, WNOHANG) == child;
        if (!exited && std::chrono::steady_clock::now() > deadline) {
            kill(-child, SIGKILL);
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result.timedOut = true;
            break;
        }
    }
    // What it wrote just before it ended (a program it started may still
    // hold the pipes: take what is there, do not wait for it).
    if (outOpen) Drain(out[0], result.output);
    if (errOpen) Drain(err[0], result.errors);
    close(out[0]);
    close(err[0]);

    if (result.timedOut) {
        ADD_FAILURE() << command << " was still running after " << options.timeoutSeconds << " s and was killed";
    } else if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace support
#endif
