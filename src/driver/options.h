// options.h - the command line. With no arguments the demo runs as it always has.
#pragma once
#include <string>

#include "platform/platform.h"

struct ProgramOptions {
    PlatformOptions platform;
    std::string dataFolder;  // --data DIR; empty when not given
};

// Fills options from the command line. Returns -1 when the program is to run,
// otherwise the exit code to end with (0 after --help, 2 after a bad option).
int ParseOptions(int argc, char** argv, ProgramOptions& options);
