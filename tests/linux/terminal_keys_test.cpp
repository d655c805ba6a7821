// terminal_keys_test.cpp - where the keys come from when standard input or
// output is not the terminal: the controlling terminal (/dev/tty) in raw
// mode, or, with no terminal at all, a show that ends by itself.
//
// A child process runs the platform calls in a pseudo-terminal that is its
// controlling terminal; the test types into it.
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
#include "platform/sound.h"
#include "support/files.h"
#include "support/linux/pty.h"
#include "support/run.h"
#include "support/sound_test.h"

namespace {

using support::PtyChild;
using support::SpawnOnPty;

void Reopen(int fd, const char* path, int flags) {
    const int opened = open(path, flags);
    dup2(opened, fd);
    close(opened);
}

// Polls the console's input until SPACE went down and then ESC: 0, or
// 20 + how far it got.
int ExpectSpaceThenEscape() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    int stage = 0;
    for (int poll = 0; poll < 2000 && stage < 2; poll++) {
        DWORD count = 0;
        GetNumberOfConsoleInputEvents(input, &count);
        INPUT_RECORD records[16];
        DWORD read = 0;
        if (count > 0) ReadConsoleInputA(input, records, count < 16 ? count : 16, &read);
        for (DWORD i = 0; i < read; i++) {
            const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
            if (!k.bKeyDown) continue;
            if (stage == 0 && k.wVirtualKeyCode == VK_SPACE) stage = 1;
            else if (stage == 1 && k.wVirtualKeyCode == VK_ESCAPE) stage = 2;
        }
        Sleep(2);
    }
    PlatformStop();
    return stage == 2 ? 0 : 20 + stage;
}

// The terminal answers the start-up probes (no kitty keyboard), then a
// person types SPACE and ESC; meanwhile nothing typed is echoed.
void TypeSpaceAndEscape(PtyChild& child, bool probes) {
    if (probes) {
        child.Read(2000, "\x1b[c");
        child.Type("\x1b[?2026;2$y\x1b[?1;2c");
    }
    child.Read(300);
    EXPECT_FALSE(child.Echoes()) << "the terminal echoes what is typed";
    child.Type(" ");
    child.Read(100);
    child.Type("\x1b");
    child.Wait();
}

TEST(TerminalKeys, FromTheControllingTerminalWhenStandardStreamsAreNot) {
    struct Case {
        const char* what;
        const char* term;
        bool inputFromNull, outputToNull;
        bool probes;  // the terminal backend runs (it probes the terminal)
    } cases[] = {
        {"standard input from /dev/null", "xterm-256color", true, false, true},
        {"standard output to a file", "xterm-256color", false, true, false},
        {"both", "xterm-256color", true, true, false},
        {"TERM=dumb", "dumb", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtyChild child;
        if (!SpawnOnPty(
                child,
                [&] {
                    if (c.inputFromNull) Reopen(STDIN_FILENO, "/dev/null", O_RDONLY);
                    if (c.outputToNull) Reopen(STDOUT_FILENO, "/dev/null", O_WRONLY);
                    PlatformOptions options;
                    options.mute = true;
                    if (!PlatformStart(options)) return 10;
                    return ExpectSpaceThenEscape();
                },
                c.term))
            FAIL() << "no pseudo-terminals here";
        TypeSpaceAndEscape(child, c.probes);
        EXPECT_EQ(child.ExitCode(), 0) << "20: no key arrived, 21: SPACE but no ESC";
        EXPECT_TRUE(child.Cooked()) << "the terminal was not given back as it was";
        if (!c.probes) {
            EXPECT_EQ(child.output.find('\x1b'), std::string::npos) << "plain text has no escapes";
        }
    }
}

// With no terminal at all nobody can press ESC: the show ends 5 s after the
// music reached the end of the show, as a headless rendering does.
TEST(TerminalKeys, WithNoTerminalTheShowEndsFiveSecondsIntoTheEndScene) {
    // The child has a session of its own (no controlling terminal) and
    // standard input from /dev/null.
    const support::RunResult run = support::RunInChild([] {
        PlatformOptions options;
        options.mute = true;
        options.showEndSample = 4410;  // 0.1 s into the fixture
        if (!PlatformStart(options) || !FSOUND_Init(22050, 16, 8)) return 10;
        FSOUND_SAMPLE* track = FSOUND_Sample_Load(-1, SoundFixture("track.mp3").c_str(), 304, 0, 0);
        if (!track || FSOUND_PlaySound(0, track) != 0) return 11;
        HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        DWORD endReached = 0;
        for (DWORD start = GetTickCount(); GetTickCount() - start < 10000;) {
            if (!endReached && FSOUND_GetCurrentPosition(0) >= 4410) endReached = GetTickCount();
            DWORD count = 0;
            GetNumberOfConsoleInputEvents(input, &count);
            INPUT_RECORD records[4];
            DWORD read = 0;
            if (count > 0) ReadConsoleInputA(input, records, 4, &read);
            for (DWORD i = 0; i < read; i++)
                if (records[i].Event.KeyEvent.wVirtualKeyCode == VK_ESCAPE && records[i].Event.KeyEvent.bKeyDown) {
                    const DWORD after = GetTickCount() - endReached;
                    return endReached && after >= 5000 && after < 5500 ? 0 : 12;
                }
            Sleep(10);
        }
        return 13;
    });
    EXPECT_EQ(run.exitCode, 0) << "12: ESC came at the wrong time; 13: no ESC in 10 s";
}

}  // namespace
