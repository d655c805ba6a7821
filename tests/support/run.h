// run.h - running the demo (or another program) as a user would, from tests
// and benchmarks: arguments, environment and standard input in; standard
// output, standard error and the exit status out.
//
//   support::RunResult r = support::RunProgram({"--trace", dir / "t.trace"});
//   support::RunProgram({"--help"}, {.environment = {{"PATH", "/nowhere"}}});
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

struct RunOptions {
    // A path, or a name looked up in PATH.
    std::string program = VORPALINE_PROGRAM;
    std::string directory = VORPALINE_SOURCE_DIR;
    // Variables set (or replaced) for the program; the rest are inherited.
    std::vector<std::pair<std::string, std::string>> environment = {};
    // Standard input; without it, /dev/null.
    std::optional<std::string> input = std::nullopt;
    // A program still running after this is killed, and the test fails.
    int timeoutSeconds = 120;
};

struct RunResult {
    int exitCode = -1;       // -1: it did not exit (a signal, the time limit, or it never started)
    int signal = 0;          // the signal that ended it, if one did
    bool timedOut = false;
    std::string output;      // standard output
    std::string errors;      // standard error
};

RunResult RunProgram(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace support
