// platform_start_test.cpp - starting backends, the plain-text backend, "pause" and problem lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/core/backend.h"
#include "platform/core/problem_lines.h"
#include "platform/core/system_calls.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/core/console_model.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "platform/file_problem.h"
#include "support/files.h"

namespace {

// Sends one standard stream into a file while it lives; Text() reads it back.
struct Redirect {
    // fd is the descriptor number being replaced; saved is a duplicate of its old target, kept
    // open so the destructor can put it back.
    int fd, saved;
    support::TempDir dir;
    explicit Redirect(int which) : fd(which) {
        const int file = open((dir / "stream").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        // Text still buffered in stdio belongs to the old target, so it must leave before the
        // descriptor is switched.
        fflush(nullptr);
        saved = dup(fd);
        dup2(file, fd);
        // fd now refers to the same open file, so this extra descriptor can go.
        close(file);
    }
    std::string Text() {
        // Without the flush, text still in stdio buffers would be missing from the file. Reading
        // goes by path, so the write position of fd stays put and later output is appended.
        fflush(nullptr);
        return support::ReadText(dir / "stream");
    }
    // Flushes while fd still points to the file, so late output doesn't leak to the restored
    // stream. dir is destroyed after this body, once fd has let go of the file.
    ~Redirect() {
        fflush(nullptr);
        dup2(saved, fd);
        close(saved);
    }
};

void Write(const std::string& text) {
    WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), (DWORD)text.size(), nullptr, nullptr);
}

TEST(PlatformStart, PlainTextWritesLoaderTextAsWrittenAndNeverHasKeys) {
    ResetConsole();
    Redirect input(STDIN_FILENO);  // no terminal: "pause" must not wait
    Redirect output(STDOUT_FILENO);
    PlatformOptions options;
    options.backend = BackendKind::PlainText;
    options.mute = true;
    ASSERT_TRUE(PlatformStart(options));
    std::string band = "VORPALINE is loading...";
    // 80 characters fill row 0 exactly, so with no newline the next text starts on row 1 and the
    // pause prompt on row 2, where the last check looks for its 'P'.
    band.resize(80, ' ');
    SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), 0x4F);
    Write(band);
    SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), 7);
    Write("Setting up console graphics system... ");
    Write("Failed\n");
    RunPauseCommand();
    Write("Shutting down FMOD... OK!\n");
    // Starts nonzero so that the check for 0 proves the call stored a count.
    DWORD count = 99;
    ASSERT_TRUE(GetNumberOfConsoleInputEvents(GetStdHandle(STD_INPUT_HANDLE), &count));
    EXPECT_EQ(count, 0u);
    // Frames are not drawn, but the model keeps them for screenshots.
    CHAR_INFO cell = {};
    cell.Char.AsciiChar = (CHAR)219;
    cell.Attributes = 0x1C;
    // Left, top, right, bottom, all inclusive: the single cell at column 3, row 4, which the model
    // indexes row first as cells[4][3].
    SMALL_RECT region = {3, 4, 3, 4};
    WriteConsoleOutputA(GetStdHandle(STD_OUTPUT_HANDLE), &cell, COORD{1, 1}, COORD{0, 0}, &region);
    EXPECT_EQ(CurrentConsole().cells[4][3].Attributes, 0x1C);
    PlatformStop();
    PlatformStop();  // a second stop does nothing
    // The exact match also shows that neither the colour changes nor the drawn cell added bytes to
    // the stream.
    EXPECT_EQ(output.Text(), band +
                                 "Setting up console graphics system... Failed\n"
                                 "Press any key to continue . . .\n"
                                 "Shutting down FMOD... OK!\n");
    // The model saw the same text.
    EXPECT_EQ(CurrentConsole().cells[2][0].Char.AsciiChar, 'P');
}

TEST(PlatformStart, TerminalRefusesWhenStandardOutputIsNoTerminal) {
    // Both streams go to files: standard output to make the start fail, standard error to catch
    // the reason.
    Redirect error(STDERR_FILENO);
    Redirect output(STDOUT_FILENO);
    PlatformOptions options;
    options.backend = BackendKind::Terminal;
    EXPECT_FALSE(PlatformStart(options));
    PlatformStop();
    EXPECT_EQ(error.Text(), "vorpaline: standard output is not a terminal\n");
}

TEST(PlatformStart, ProblemLinesNameTheFileAndCanBeHeld) {
    Redirect error(STDERR_FILENO);
    ReportFileProblem("data/title.spr", "ends after 12 of 4000 cells");
    EXPECT_EQ(error.Text(), "vorpaline: data/title.spr: ends after 12 of 4000 cells\n");
    HoldProblemLines(true);
    ReportFileProblem("data/sphere.msh", "cannot be opened");
    // Text() returns the whole file from its start, so an unchanged result means the second line
    // is being held back.
    EXPECT_EQ(error.Text(), "vorpaline: data/title.spr: ends after 12 of 4000 cells\n");
    HoldProblemLines(false);
    EXPECT_EQ(error.Text(),
              "vorpaline: data/title.spr: ends after 12 of 4000 cells\n"
              "vorpaline: data/sphere.msh: cannot be opened\n");
}

TEST(PlatformStart, ClockAdvancesAndDirectoriesAreMadeOnce) {
    const DWORD before = GetTickCount();
    Sleep(20);
    // Unsigned subtraction gives the right span even if the tick count wraps to 0 in between.
    const DWORD passed = GetTickCount() - before;
    EXPECT_GE(passed, 19u);
    support::TempDir dir;
    const std::string path = dir / "screenshots";
    EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(path.c_str(), nullptr));  // exists
}

}  // namespace
