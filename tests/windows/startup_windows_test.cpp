// startup_windows_test.cpp - the program's start-up failures on Windows, run
// as a user would meet them: in a console of its own (CREATE_NO_WINDOW) with
// its standard output in a file, the exact bytes it writes there, the file
// named on standard error, the exit code. "pause" is the command
// interpreter's; what it prints is taken from the interpreter itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/png_reader.h"
#include "support/run.h"

namespace fs = std::filesystem;

namespace {

using support::RunProgram;
using support::RunResult;

class WindowsStartup : public ::testing::Test {
protected:
    support::TempDir dir;

    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        fs::copy(support::SourcePath("data"), dir / "data");
    }
    RunResult Run(const std::vector<std::string>& args = {}) { return RunProgram(args, {.directory = dir.path()}); }

    // What "pause" prints when nobody answers (standard input empty).
    std::string PauseText() {
        const RunResult pause = RunProgram({"/c", "pause"}, {.program = "cmd.exe", .directory = dir.path()});
        EXPECT_EQ(pause.exitCode, 0);
        EXPECT_NE(pause.output.find("any key"), std::string::npos) << pause.output;
        return pause.output;
    }
};

const std::string BAND = "VORPALINE is loading..." + std::string(80 - 23, ' ');
const std::string CONSOLE = "Setting up console graphics system... ";
const std::string SHUTDOWN = "Shutting down FMOD... OK!\n";

TEST_F(WindowsStartup, EachFailingStepPrintsItsRowPausesAndExitsWith1) {
    const std::string pause = PauseText();
    struct Case {
        const char* file;    // removed from data/
        const char* broken;  // written in its place, or null
        std::string output;
    } cases[] = {
        {"default.pal", nullptr, BAND + CONSOLE + "Failed\n" + pause + SHUTDOWN},
        {"default.pal", "\x05", BAND + CONSOLE + "Failed\n" + pause + SHUTDOWN},
        {"fire.spr", nullptr, BAND + CONSOLE + "OK!\n" + "Warning: Setting up effect failed.\n" + pause + SHUTDOWN},
        {"sphere.msh", nullptr, BAND + CONSOLE + "OK!\n" + "Warning: Setting up effect failed.\n" + pause + SHUTDOWN},
        {"end.spr", nullptr, BAND + CONSOLE + "OK!\n" + "Warning: Setting up effect failed.\n" + pause + SHUTDOWN},
        {"Ombrelune.mp3", nullptr,
         BAND + CONSOLE + "OK!\n" + "Starting up FMOD... OK!\nLoading music... Failed\n" +
             "Warning: Music failure - quitting!\n" + pause + SHUTDOWN},
        {"Ombrelune.mp3", "this is not an MP3 file",
         BAND + CONSOLE + "OK!\n" + "Starting up FMOD... OK!\nLoading music... Failed\n" +
             "Warning: Music failure - quitting!\n" + pause + SHUTDOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.broken ? " broken" : " missing"));
        const fs::path file = fs::path(dir.path()) / "data" / c.file;
        fs::rename(file, dir / "moved");
        if (c.broken) std::ofstream(file, std::ios::binary) << c.broken;
        const RunResult r = Run();
        fs::remove(file);
        fs::rename(dir / "moved", file);
        EXPECT_EQ(r.output, c.output);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.errors.find(std::string("data/") + c.file), std::string::npos) << r.errors;
    }
}

// The zip unpacked anywhere and the program started from another folder (a
// shortcut, another console folder): it finds data/ beside itself and draws
// the picture the Linux build drew for the README (docs/frames/globe.png, 46.5 s in).
TEST_F(WindowsStartup, FromAnotherFolderTheDataBesideTheProgramIsUsed) {
    fs::create_directories(dir / "unpacked");
    fs::copy_file(VORPALINE_PROGRAM, dir / "unpacked/vorpaline.exe");
    fs::rename(dir / "data", dir / "unpacked/data");
    fs::create_directories(dir / "elsewhere");
    const RunResult r = RunProgram({"--png", "46.5:globe.png"},
                                   {.program = dir / "unpacked/vorpaline.exe", .directory = dir / "elsewhere"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    PngImage rendered, reference;
    std::string why;
    ASSERT_TRUE(ReadPalettePng(support::ReadBytes(dir / "elsewhere/globe.png"), rendered, why)) << why;
    ASSERT_TRUE(ReadPalettePng(support::ReadBytes(support::SourcePath("docs/frames/globe.png")), reference, why)) << why;
    ASSERT_EQ(rendered.width, reference.width);
    ASSERT_EQ(rendered.height, reference.height);
    // The same colour at every pixel (the two files may number their palettes differently).
    size_t differing = 0;
    for (size_t i = 0; i < rendered.indices.size(); i++)
        for (int c = 0; c < 3; c++)
            differing += rendered.palette[rendered.indices[i] * 3 + c] != reference.palette[reference.indices[i] * 3 + c];
    EXPECT_EQ(differing, 0u);
}

TEST_F(WindowsStartup, BadOptionsExitWith2AndHelpWith0) {
    const RunResult version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "vorpaline " VORPALINE_VERSION "\r\n");  // standard output in text mode
    EXPECT_EQ(Run({"--no-such-option"}).exitCode, 2);
    const RunResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("Usage: vorpaline"), std::string::npos);
    EXPECT_NE(help.output.find("in this console"), std::string::npos);
    EXPECT_NE(help.output.find("--png T:FILE"), std::string::npos);
    // The help names only what this build does; the rest is refused, never ignored.
    const std::vector<std::vector<std::string>> OTHER_BUILDS = {
        {"--mode", "cells"}, {"--literal"}, {"--exact-palette"}, {"--hold", "22"},
        {"--plain"}, {"--window"}, {"--video", "out.mp4"}};
    EXPECT_EQ(help.output.find("in this terminal"), std::string::npos);
    for (const std::vector<std::string>& args : OTHER_BUILDS) {
        EXPECT_EQ(help.output.find(args[0] + " "), std::string::npos) << args[0];
        const RunResult refused = Run(args);
        EXPECT_EQ(refused.exitCode, 2) << args[0];
        EXPECT_NE(refused.errors.find(args[0] + " is not available in this build"), std::string::npos)
            << args[0] << ": " << refused.errors;
    }
}

}  // namespace
