// The program's start-up failures, run as a user would meet them: the exact
// texts on standard output, the file named on standard error, the exit code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs the built program as a child process and checks how it ends when something it needs is
// missing or broken. SetUp copies the data into a private folder, a test spoils that copy or the
// environment, and Run starts the program there and brings back its exit code and output. The
// expected texts are joined from shared pieces in printing order, so they also show which step was
// reached. The option checks need no data and do without the fixture.
struct RunResult {
    int exitCode;
    std::string out, err;
};

// A file that is missing or empty gives an empty string, not an error.
std::string ReadWhole(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class StartupTest : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        fs::path data = fs::path(VORPALINE_SOURCE_DIR) / "data";
        // A skip returns from SetUp at once, so `dir` stays empty and TearDown has nothing to
        // remove.
        for (const char* name : {"default.pal", "bricks.spr", "fire.spr", "earth.spr", "sphere.msh", "title.spr", "end.spr", "Ombrelune.mp3"})
            if (!fs::exists(data / name)) GTEST_SKIP() << "data/" << name << " is not there yet";
        // Process id plus test name keeps tests running at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("startup_test_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy(data, dir / "data");
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    // `environment` goes in front of the command as shell assignments, such as NAME=value. The
    // `cd` comes first so that data/ and both output files resolve inside `dir`. With /dev/null as
    // input, the key prompt cannot wait for a person. A hang is ended after 60 s, and `timeout`
    // then returns 124, which no test expects.
    RunResult Run(const std::string& environment = "") {
        std::string command = "cd '" + dir.string() + "' && " + environment + " timeout -k 5 60 '" + VORPALINE_PROGRAM +
                              "' </dev/null >out.txt 2>err.txt";
        int status = std::system(command.c_str());
        // -1 stands for a shell that did not exit normally.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWhole(dir / "out.txt"), ReadWhole(dir / "err.txt")};
    }
};

// The text is 23 characters, padded with 57 spaces to 80. No newline follows, so the next message
// continues directly.
const std::string Band = "VORPALINE is loading..." + std::string(80 - 23, ' ');
const std::string Console = "Setting up console graphics system... ";
const std::string Pause = "Press any key to continue . . .\n";
const std::string Shutdown = "Shutting down FMOD... OK!\n";

TEST_F(StartupTest, MissingOrBrokenPaletteFailsTheConsoleStep) {
    struct Case {
        const char* what;
        // Contents with zero bytes need the explicit length: without it, "\0\0" would become an
        // empty string and mean "removed".
        std::string contents;  // empty: the file is removed
    } cases[] = {{"missing", ""}, {"no entries", std::string("\0\0", 2)}, {"cut short", std::string("\x05\0\x20\x00\x00", 5)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "data/default.pal");
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before Run.
        if (!c.contents.empty()) std::ofstream(dir / "data/default.pal", std::ios::binary) << c.contents;
        RunResult r = Run();
        EXPECT_EQ(r.out, Band + Console + "Failed\n" + Pause + Shutdown);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("data/default.pal"), std::string::npos) << r.err;
    }
}

TEST_F(StartupTest, AMissingPictureOrTextureFailsTheEffectStep) {
    for (const char* name : {"bricks.spr", "fire.spr", "earth.spr", "sphere.msh", "title.spr", "end.spr"}) {
        SCOPED_TRACE(name);
        fs::path file = dir / "data" / name;
        fs::rename(file, dir / "moved");
        RunResult r = Run();
        // Put back before the next round, so that one file at a time is missing.
        fs::rename(dir / "moved", file);
        // The sound shutdown line is expected even though no sound start-up was printed.
        EXPECT_EQ(r.out, Band + Console + "OK!\n" + "Warning: Setting up effect failed.\n" + Pause + Shutdown);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(std::string("data/") + name), std::string::npos) << r.err;
    }
}

TEST_F(StartupTest, AMissingOrBrokenSoundtrackFailsTheMusicStep) {
    for (const char* contents : {"", "this is not an MP3 file"}) {
        SCOPED_TRACE(*contents ? "not an MP3" : "missing");
        fs::remove(dir / "data/Ombrelune.mp3");
        if (*contents) std::ofstream(dir / "data/Ombrelune.mp3", std::ios::binary) << contents;
        RunResult r = Run();
        EXPECT_EQ(r.out, Band + Console + "OK!\n" + "Starting up FMOD... OK!\nLoading music... Failed\n" +
                             "Warning: Music failure - quitting!\n" + Pause + Shutdown);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("data/Ombrelune.mp3"), std::string::npos) << r.err;
    }
}

TEST_F(StartupTest, ASoundSystemThatCannotStartFailsTheMusicStep) {
    // SDL knows no driver of this name, so start-up fails before "Loading music..." is printed.
    RunResult r = Run("SDL_AUDIODRIVER=no-such-driver");
    EXPECT_EQ(r.out, Band + Console + "OK!\n" + "Starting up FMOD... Failed\n" + "Warning: Music failure - quitting!\n" +
                         Pause + Shutdown);
    EXPECT_EQ(r.exitCode, 1);
}

TEST(StartupOptions, BadOptionsExitWith2AndHelpWith0) {
    std::string program = VORPALINE_PROGRAM;
    EXPECT_EQ(WEXITSTATUS(std::system(("'" + program + "' --no-such-option 2>/dev/null").c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system(("'" + program + "' --fps 0 2>/dev/null").c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system(("'" + program + "' --help >/dev/null").c_str())), 0);
    // Help that cannot be written (a full disk) is a failure, not a success.
    EXPECT_EQ(WEXITSTATUS(std::system(("'" + program + "' --help >/dev/full 2>/dev/null").c_str())), 2);
}

}  // namespace
