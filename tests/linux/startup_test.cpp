// The program's start-up failures, run as a user would meet them: the exact
// texts on standard output, the file named on standard error, the exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/run.h"

namespace fs = std::filesystem;
using namespace support;

namespace {

// Each test runs the program in a directory of its own with a copy of data/.
class Startup : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so files removed or overwritten in one
    // test never reach another. Passes of a loop inside one test do share the directory.
    TempDir dir;

    // With no copy options, fs::copy takes the files directly in data/ but does not descend into
    // subdirectories.
    void SetUp() override { fs::copy(SourcePath("data"), dir / "data"); }

    RunResult Run(const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        return RunProgram({}, {.directory = dir.path(), .environment = environment, .timeoutSeconds = 60});
    }
};

// The text is 23 characters, so 57 spaces fill the band to 80. It has no newline: the next message
// follows directly in the captured output.
const std::string BAND = "VORPALINE is loading..." + std::string(80 - 23, ' ');
const std::string CONSOLE = "Setting up console graphics system... ";
const std::string PAUSE = "Press any key to continue . . .\n";
// Expected after each failed step below, even where the output has no "Starting up FMOD" line
// before it.
const std::string SHUTDOWN = "Shutting down FMOD... OK!\n";

TEST_F(Startup, MissingOrBrokenPaletteFailsTheConsoleStep) {
    // The explicit lengths matter: built from the bare literal, the "no entries" string would stop
    // at its first NUL, come out empty and repeat the "missing" case.
    struct Case {
        const char* what;
        std::string contents;  // empty: the file is removed
    } cases[] = {{"missing", ""}, {"no entries", std::string("\0\0", 2)}, {"cut short", std::string("\x05\0\x20\x00\x00", 5)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "data/default.pal");
        if (!c.contents.empty()) {
            ASSERT_TRUE(WriteFile(dir / "data/default.pal", c.contents));
        }
        RunResult r = Run();
        EXPECT_EQ(r.output, BAND + CONSOLE + "Failed\n" + PAUSE + SHUTDOWN);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.errors.find("data/default.pal"), std::string::npos) << r.errors;
    }
}

TEST_F(Startup, AMissingPictureOrTextureFailsTheEffectStep) {
    for (const char* name : {"bricks.spr", "fire.spr", "earth.spr", "sphere.msh", "title.spr", "end.spr"}) {
        SCOPED_TRACE(name);
        const std::string file = dir / "data/" + name;
        // One file at a time is moved out of data/, and it goes back before the checks, so the
        // next pass lacks only its own file.
        fs::rename(file, dir / "moved");
        RunResult r = Run();
        fs::rename(dir / "moved", file);
        EXPECT_EQ(r.output, BAND + CONSOLE + "OK!\n" + "Warning: Setting up effect failed.\n" + PAUSE + SHUTDOWN);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.errors.find(std::string("data/") + name), std::string::npos) << r.errors;
    }
}

TEST_F(Startup, AMissingOrBrokenSoundtrackFailsTheMusicStep) {
    // An empty string stands for no file at all; the other case leaves a file that exists but
    // cannot be decoded.
    for (const char* contents : {"", "this is not an MP3 file"}) {
        SCOPED_TRACE(*contents ? "not an MP3" : "missing");
        fs::remove(dir / "data/Ombrelune.mp3");
        if (*contents) {
            ASSERT_TRUE(WriteFile(dir / "data/Ombrelune.mp3", contents));
        }
        RunResult r = Run();
        EXPECT_EQ(r.output, BAND + CONSOLE + "OK!\n" + "Starting up FMOD... OK!\nLoading music... Failed\n" +
                             "Warning: Music failure - quitting!\n" + PAUSE + SHUTDOWN);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.errors.find("data/Ombrelune.mp3"), std::string::npos) << r.errors;
    }
}

TEST(StartupOptions, BadOptionsExitWith2AndHelpWith0) {
    // Bad usage exits with 2, which keeps it distinct from the 1 of a failed start-up step.
    EXPECT_EQ(RunProgram({"--no-such-option"}).exitCode, 2);
    EXPECT_EQ(RunProgram({"--fps", "0"}).exitCode, 2);
    EXPECT_EQ(RunProgram({"--data"}).exitCode, 2);
    EXPECT_EQ(RunProgram({"--data", ""}).exitCode, 2);
    EXPECT_EQ(RunProgram({"--help"}).exitCode, 0);
    const RunResult version = RunProgram({"--version"});
    EXPECT_EQ(version.output, "vorpaline " VORPALINE_VERSION "\n");
    EXPECT_EQ(version.exitCode, 0);
    // Help that cannot be written (a full disk) is a failure, not a success.
    RunOptions toFullDisk;
    // Opening /dev/full succeeds but every write to it fails with ENOSPC. Standard output keeps
    // its own duplicate after the close.
    toFullDisk.prepare = [] {
        const int full = open("/dev/full", O_WRONLY);
        dup2(full, STDOUT_FILENO);
        close(full);
    };
    EXPECT_EQ(RunProgram({"--help"}, toFullDisk).exitCode, 2);
}

}  // namespace
