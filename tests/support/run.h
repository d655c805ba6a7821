// run.h - running the demo (or another program, or a procedure of the test
// itself) in a child process, as a user would: arguments, environment and
// standard input in; standard output, standard error and the exit status
// out, within a time limit.
//
//   support::RunResult r = support::RunProgram({"--trace", dir / "t.trace"});
//   support::RunProgram({"--help"}, {.environment = {{"PATH", "/nowhere"}}});
//   support::RunInChild([] { return LoadSprite(...) ? 0 : 1; });
//
// StartProgram and StartChild return while the child runs, for tests that
// act on it meanwhile (signals, windows); Finish then collects the result.
#pragma once
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

struct RunOptions {
    // A path, or a name looked up in PATH.
    std::string program = VORPALINE_PROGRAM;
    std::string directory = VORPALINE_SOURCE_DIR;
    // Variables set (or replaced) for the child; the rest are inherited.
    std::vector<std::pair<std::string, std::string>> environment = {};
    // Standard input; without it, /dev/null.
    std::optional<std::string> input = std::nullopt;
    // Runs in the child once its standard streams, directory and environment
    // are in place, just before the program starts (to close or redirect a
    // stream, unset a variable, set a limit).
    std::function<void()> prepare = nullptr;
    // Standard output and error to /dev/null instead of being kept (for a
    // server that runs beside a test).
    bool discardOutput = false;
    // A child still running after this is killed, and the test fails.
    int timeoutSeconds = 120;
};

struct RunResult {
    int exitCode = -1;       // -1: it did not exit (a signal, the time limit, or it never started)
    int signal = 0;          // the signal that ended it, if one did
    bool timedOut = false;
    std::string output;      // standard output
    std::string errors;      // standard error
};

// A child process in a session of its own (no controlling terminal, so the
// demo never takes keys from the terminal running the tests). Its standard
// output and error are read by Finish; a child that writes more than a pipe
// holds (64 KB) before then waits for it. Dropped before Finish, it is
// ended: SIGTERM, then SIGKILL if it does not go within two seconds.
class Child {
public:
    Child(Child&&) noexcept;
    Child& operator=(Child&&) noexcept;
    ~Child();

    pid_t pid() const;
    // Waits for the end (killing it after the time limit), then returns what
    // it wrote and how it ended. Call once.
    RunResult Finish();
    // Finish, but after at most `seconds` from now whatever the time limit.
    RunResult Finish(int seconds);

    struct State;

private:
    friend Child StartChildProcess(const std::function<void()>&, const std::string&, const RunOptions&);
    explicit Child(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

Child StartProgram(const std::vector<std::string>& args, const RunOptions& options = {});
RunResult RunProgram(const std::vector<std::string>& args, const RunOptions& options = {});

// `body` runs in the child (options.program is not used); what it returns is
// the exit code.
Child StartChild(const std::function<int()>& body, const RunOptions& options = {});
RunResult RunInChild(const std::function<int()>& body, const RunOptions& options = {});

}  // namespace support
