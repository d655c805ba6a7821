// run.cpp - starts a child with pipes on its standard output and error and
// reads both until it ends or its time is up (POSIX; support/windows/run.cpp on Windows).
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

using Clock = std::chrono::steady_clock;

// A pid of -1 means that no child was started. `finished` is set by Finish, and from then on
// neither Finish nor the destructor touches the process again.
struct Child::State {
    pid_t pid = -1;
    int out = -1, err = -1;  // read ends; -1 when output is discarded or closed
    std::string description;
    int timeoutSeconds = 120;
    bool finished = false;
};

namespace {

// Reads what is there without waiting; false once the pipe is closed.
bool Drain(int fd, std::string& into) {
    // The descriptor must be non-blocking, or the read after the last available byte would hang.
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, (size_t)n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // EAGAIN means the pipe is empty but still open. End of file (n == 0) and every other
            // error count as closed.
            return n < 0 && errno == EAGAIN;
        }
    }
}

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    // The -1 makes a second call on the same variable harmless.
    fd = -1;
}

// Waits for the child until `deadline`; true (with its status) if it ended.
bool WaitUntil(pid_t pid, int& status, Clock::time_point deadline) {
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // An error other than EINTR, such as no such child, also counts as ended: waiting longer
        // could not change it.
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        if (Clock::now() >= deadline) return false;
        usleep(2000);
    }
}

void KillGroup(pid_t pid, int signal) {
    kill(-pid, signal);  // the child leads its own group: this also ends what it started
    // Reaches the child even before it has called setsid, when no group with its number exists
    // yet.
    kill(pid, signal);
}

}  // namespace

// `start` should replace the process or end it; if it returns, the child exits with 127. When the
// setup or the fork fails, the test is marked failed and the returned Child has a pid that is not
// positive, which Finish answers with an untouched result.
Child StartChildProcess(const std::function<void()>& start, const std::string& description, const RunOptions& options) {
    auto state = std::make_unique<Child::State>();
    state->description = description;
    state->timeoutSeconds = options.timeoutSeconds;

    // Standard input from an unnamed file: no writer to keep alive, no SIGPIPE.
    int input = -1;
    if (options.input) {
        FILE* file = tmpfile();
        if (file && fwrite(options.input->data(), 1, options.input->size(), file) == options.input->size() &&
            fflush(file) == 0) {
            // The duplicate keeps the unnamed file alive after fclose. It shares the file offset,
            // which the writing left at the end, so it must be rewound or the child would read
            // nothing.
            input = dup(fileno(file));
            lseek(input, 0, SEEK_SET);
        }
        if (file) fclose(file);
    } else {
        input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of programs started elsewhere, where a stray write
    // end would hold the pipe open. The copies dup2 makes on 1 and 2 do not carry the flag, so the
    // program keeps its streams.
    const bool piped = !options.discardOutput && pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0;
    const int discard = options.discardOutput ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    if (input < 0 || (!piped && discard < 0)) {
        ADD_FAILURE() << "cannot set up the standard streams for " << description;
        for (int fd : {input, out[0], out[1], err[0], err[1], discard})
            if (fd >= 0) close(fd);
        return Child(std::move(state));
    }

    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Makes the child leader of a new session and of a group numbered like its pid, which
        // KillGroup relies on. It also loses the controlling terminal.
        setsid();
        if (dup2(input, 0) < 0 || dup2(piped ? out[1] : discard, 1) < 0 || dup2(piped ? err[1] : discard, 2) < 0)
            _exit(127);
        if (chdir(options.directory.c_str()) != 0) {
            dprintf(2, "run: cannot enter %s: %s\n", options.directory.c_str(), strerror(errno));
            _exit(127);
        }
        for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
        // Runs after the streams, directory and environment are in place, so it sees them and can
        // still change them.
        if (options.prepare) options.prepare();
        start();
        _exit(127);
    }
    // The parent must drop its write ends, or Drain would never see the end of the output.
    for (int fd : {input, out[1], err[1], discard})
        if (fd >= 0) close(fd);
    state->pid = pid;
    if (piped) {
        state->out = out[0];
        state->err = err[0];
        // Drain depends on this. Only the read ends change, so the child's own writes still block
        // as usual.
        fcntl(state->out, F_SETFL, O_NONBLOCK);
        fcntl(state->err, F_SETFL, O_NONBLOCK);
    }
    if (pid < 0) {
        ADD_FAILURE() << "cannot fork for " << description;
        CloseFd(state->out);
        CloseFd(state->err);
    }
    return Child(std::move(state));
}

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;

Child::~Child() {
    // A moved-from Child has no state. Otherwise a child that was never finished gets SIGTERM, 2 s
    // to end, then SIGKILL.
    if (!state_ || state_->finished || state_->pid <= 0) return;
    KillGroup(state_->pid, SIGTERM);
    int status = 0;
    if (!WaitUntil(state_->pid, status, Clock::now() + std::chrono::seconds(2))) {
        KillGroup(state_->pid, SIGKILL);
        waitpid(state_->pid, &status, 0);
    }
    CloseFd(state_->out);
    CloseFd(state_->err);
}

pid_t Child::pid() const { return state_->pid; }

RunResult Child::Finish() { return Finish(state_->timeoutSeconds); }

// Works once per child; a second call returns a default result. Both pipes are emptied in the same
// loop, because a child blocked on one full pipe would never exit.
RunResult Child::Finish(int seconds) {
    RunResult result;
    State& s = *state_;
    if (s.finished || s.pid <= 0) return result;
    s.finished = true;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    bool outOpen = s.out >= 0, errOpen = s.err >= 0, exited = false;
    int status = 0;
    while (!exited) {
        pollfd fds[2] = {{outOpen ? s.out : -1, POLLIN, 0}, {errOpen ? s.err : -1, POLLIN, 0}};
        // Output or a closing pipe wakes the poll early. With both pipes closed, the -1 entries
        // are ignored and the call is just a 2 ms sleep between exit checks.
        poll(fds, 2, outOpen || errOpen ? 20 : 2);
        if (outOpen) outOpen = Drain(s.out, result.output);
        if (errOpen) errOpen = Drain(s.err, result.errors);
        // Checked after the draining, so text written between the two steps is still in the pipe
        // when the loop ends.
        exited = waitpid(s.pid, &status, WNOHANG) == s.pid;
        if (!exited && Clock::now() > deadline) {
            KillGroup(s.pid, SIGKILL);
            waitpid(s.pid, &status, 0);
            result.timedOut = true;
            break;
        }
    }
    // What it wrote just before it ended (a program it started may still
    // hold the pipes: take what is there, do not wait for it).
    if (outOpen) Drain(s.out, result.output);
    if (errOpen) Drain(s.err, result.errors);
    CloseFd(s.out);
    CloseFd(s.err);

    // After a timeout neither the exit code nor the signal is filled in, so the SIGKILL sent here
    // is not reported as the child's own end.
    if (result.timedOut) {
        ADD_FAILURE() << s.description << " was still running after " << seconds << " s and was killed";
    } else if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

Child StartProgram(const std::vector<std::string>& args, const RunOptions& options) {
    std::string description = options.program;
    for (const std::string& arg : args) description += " " + arg;
    std::vector<char*> argv;
    // These pointers refer to strings owned by the caller. They stay valid, as does the lambda's
    // capture by reference, because the fork happens before StartChildProcess returns.
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return StartChildProcess(
        [&] {
            // Returns only on failure. The lookup uses the child's PATH, including one set through
            // options.environment, and a relative path with a slash starts from options.directory.
            execvp(argv[0], argv.data());
            dprintf(2, "run: cannot start %s: %s\n", argv[0], strerror(errno));
        },
        description, options);
}

RunResult RunProgram(const std::vector<std::string>& args, const RunOptions& options) {
    return StartProgram(args, options).Finish();
}

Child StartChild(const std::function<int()>& body, const RunOptions& options) {
    // Only the low 8 bits of the result reach the parent: 3 arrives as 3, but 256 arrives as 0.
    return StartChildProcess([&] { _exit(body()); }, "a child process of the test", options);
}

RunResult RunInChild(const std::function<int()>& body, const RunOptions& options) {
    return StartChild(body, options).Finish();
}

}  // namespace support
