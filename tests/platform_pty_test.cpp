// platform_pty_test.cpp - the terminal backend end to end, in a pseudo-terminal.
//
// A child process runs the platform calls with a pty as its terminal; the
// test plays the terminal: it answers the start-up probes, types keys and
// checks what the child wrote and that the terminal's modes come back
// however the child ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "support/pty.h"

namespace {

using support::PtyChild;
using support::SpawnOnPty;

// Waits for the device attributes query before typing, so the replies reach a child that has
// already asked. The attributes reply goes last, and the kitty reply is simply left out before it.
void AnswerProbes(PtyChild& child) {
    child.Read(2000, "\x1b[c");
    child.Type("\x1b[?2026;2$y\x1b[?1;2c");  // synchronized updates yes, no kitty keyboard
}

// Leaves the alternate screen and pops the saved title. The tests want these to be the very last
// bytes of the child's output.
const char* const Leave = "\x1b[?1049l\x1b[23;0t";

// Runs in the child. Callers turn a non-zero result into exit code 10, which none of the tests
// expects, so a failed start shows up in the parent.
int StartTerminal() {
    PlatformOptions options;
    options.backend = BackendKind::Terminal;
    options.mute = true;
    return PlatformStart(options) ? 0 : 1;
}

void Print(const char* text) { WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)strlen(text), nullptr, nullptr); }

TEST(PlatformPty, ShowsTextAndFramesAndRestoresAtExit) {
    PtyChild child;
    if (!SpawnOnPty(child, [] {
            if (StartTerminal() != 0) return 10;
            SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), 0x4F);
            Print("VORPALINE is loading...");
            SetConsoleTitleA("Vorpaline");
            // The pause lets the text and title go out before the frame covers the same cells; the
            // parent looks for them ahead of it.
            Sleep(100);
            CHAR_INFO frame[50][80];
            for (auto& row : frame)
                for (CHAR_INFO& cell : row) cell.Char.UnicodeChar = 177, cell.Attributes = 0x1E;
            SMALL_RECT region = {0, 0, 79, 49};
            WriteConsoleOutputA(GetStdHandle(STD_OUTPUT_HANDLE), &frame[0][0], COORD{80, 50}, COORD{0, 0}, &region);
            Sleep(100);
            exit(7);  // no PlatformStop: exit() alone must restore
        }))
        GTEST_SKIP() << "no pseudo-terminals here";
    AnswerProbes(child);
    child.Wait();
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 7);
    const std::string& out = child.output;
    // Leave is searched from the back because the last one counts. The frame pattern is attribute
    // 0x1E (14 on 1, so SGR 93 and 44) followed by three shades with no colour code between them.
    const size_t enter = out.find("\x1b[?1049h"), text = out.find("VORPALINE is loading..."),
                 title = out.find("\x1b]2;Vorpaline\a"), leave = out.rfind(Leave),
                 frame = out.find("\x1b[93;44m\xe2\x96\x92\xe2\x96\x92\xe2\x96\x92");
    // A missing text is npos, the largest size_t: it passes the comparison with enter and fails
    // the later one with frame.
    EXPECT_NE(enter, std::string::npos);
    EXPECT_LT(enter, text);
    EXPECT_NE(title, std::string::npos);
    ASSERT_NE(frame, std::string::npos);
    EXPECT_LT(text, frame);
    // The frame comes as one synchronized update.
    EXPECT_LT(out.rfind("\x1b[?2026h", frame), frame);
    EXPECT_GT(out.find("\x1b[?2026l", frame), frame);
    ASSERT_NE(leave, std::string::npos);
    EXPECT_GT(leave, frame);
    EXPECT_EQ(out.substr(out.size() - strlen(Leave)), Leave);
    // Leave ends the output and holds no cursor code, so starting 20 bytes before it finds only a
    // cursor shown again as part of the restore.
    EXPECT_NE(out.find("\x1b[?25h", leave - 20), std::string::npos);
    EXPECT_TRUE(child.Cooked());
}

TEST(PlatformPty, KeysArriveAsPressesReleasedAtTheNextPoll) {
    PtyChild child;
    if (!SpawnOnPty(child, [] {
            if (StartTerminal() != 0) return 10;
            // Exit code: 0 when SPACE came down in one poll and up in the
            // next, then a lone ESC came down.
            HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
            // Stage 0 waits for SPACE down, 1 for SPACE up, 2 for ESC down, and 3 is done.
            int stage = 0;
            // The poll limit ends the child after at least six seconds of sleeping, so a lost key
            // cannot hang the test.
            for (int poll = 0; poll < 3000 && stage < 3; poll++) {
                DWORD count = 0;
                GetNumberOfConsoleInputEvents(input, &count);
                INPUT_RECORD records[16];
                DWORD read = 0;
                if (count > 0) ReadConsoleInputA(input, records, count < 16 ? count : 16, &read);
                for (DWORD i = 0; i < read; i++) {
                    const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
                    // read == 1 demands that the press comes alone; a release in the same batch
                    // would give exit code 20.
                    if (stage == 0 && k.wVirtualKeyCode == VK_SPACE && k.bKeyDown && read == 1) stage = 1;
                    else if (stage == 1 && k.wVirtualKeyCode == VK_SPACE && !k.bKeyDown) stage = 2;
                    else if (stage == 2 && k.wVirtualKeyCode == VK_ESCAPE && k.bKeyDown) stage = 3;
                    else return 20 + stage;
                }
                Sleep(2);
            }
            PlatformStop();
            // 20 + stage is an unexpected event, 30 + stage a key that never came: 32 means SPACE
            // worked but ESC was not seen.
            return stage == 3 ? 0 : 30 + stage;
        }))
        GTEST_SKIP() << "no pseudo-terminals here";
    AnswerProbes(child);
    child.Read(100);
    child.Type(" ");
    // Keeps the two keys apart, so SPACE has been pressed and released before ESC arrives.
    child.Read(100);
    child.Type("\x1b");
    child.Wait();
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 0);
    EXPECT_TRUE(child.Cooked());
}

TEST(PlatformPty, ATerminatingSignalRestoresTheTerminal) {
    for (int signal : {SIGTERM, SIGINT, SIGSEGV}) {
        PtyChild child;
        if (!SpawnOnPty(child, [] {
                if (StartTerminal() != 0) return 10;
                CHAR_INFO frame[50][80];
                SMALL_RECT region = {0, 0, 79, 49};
                // The loop has no end, so only the signal can stop the child, possibly in the
                // middle of a frame. Glyph and colour change each time to keep output flowing.
                for (int n = 0;; n++) {
                    for (auto& row : frame)
                        for (CHAR_INFO& cell : row) cell.Char.UnicodeChar = 176 + n % 3, cell.Attributes = (WORD)(n & 0xFF);
                    WriteConsoleOutputA(GetStdHandle(STD_OUTPUT_HANDLE), &frame[0][0], COORD{80, 50}, COORD{0, 0}, &region);
                    Sleep(1);
                }
            }))
            GTEST_SKIP() << "no pseudo-terminals here";
        AnswerProbes(child);
        child.Read(300);
        kill(child.pid, signal);
        child.Wait();
        // The child must die of the signal itself, not exit normally after cleaning up, so its
        // parent still sees the real cause.
        ASSERT_TRUE(WIFSIGNALED(child.status)) << signal;
        EXPECT_EQ(WTERMSIG(child.status), signal);
        // Guards the subtraction below: with a shorter output it would wrap round and substr would
        // throw.
        ASSERT_GE(child.output.size(), strlen(Leave));
        EXPECT_EQ(child.output.substr(child.output.size() - strlen(Leave)), Leave) << signal;
        EXPECT_TRUE(child.Cooked()) << signal;
    }
}

}  // namespace
