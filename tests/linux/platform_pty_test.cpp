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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/cellfit/matcher.h"
#include "platform/terminal/encoder.h"
#include "support/linux/pty.h"
#include "terminal_emulator.h"

namespace {

using support::PtyChild;
using support::SpawnOnPty;

void AnswerProbes(PtyChild& child) {
    child.Read(2000, "\x1b[c");
    child.Type("\x1b[?2026;2$y\x1b[?1;2c");  // synchronized updates yes, no kitty keyboard
}

const char* const LEAVE = "\x1b[?1049l\x1b[23;0t";
const char* const KITTY_DELETE_IMAGE_BYTES = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";

int StartTerminal() {
    PlatformOptions options;
    options.backend = BackendKind::Terminal;
    options.mute = true;
    return PlatformStart(options) ? 0 : 1;
}

void Print(const char* text) { WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)strlen(text), nullptr, nullptr); }

// Writes a whole 80 x 50 frame of one glyph in one attribute.
void WriteUniformFrame(WCHAR glyph, WORD attribute) {
    CHAR_INFO frame[50][80];
    for (auto& row : frame)
        for (CHAR_INFO& cell : row) cell.Char.UnicodeChar = glyph, cell.Attributes = attribute;
    SMALL_RECT region = {0, 0, 79, 49};
    WriteConsoleOutputA(GetStdHandle(STD_OUTPUT_HANDLE), &frame[0][0], COORD{80, 50}, COORD{0, 0}, &region);
}

TEST(PlatformPty, ShowsTextAndFramesAndRestoresAtExit) {
    PtyChild child;
    if (!SpawnOnPty(child, [] {
            if (StartTerminal() != 0) return 10;
            SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), 0x4F);
            Print("VORPALINE is loading...");
            SetConsoleTitleA("Vorpaline");
            Sleep(100);
            WriteUniformFrame(177, 0x1E);
            Sleep(100);
            exit(7);  // no PlatformStop: exit() alone must restore
        }))
        FAIL() << "no pseudo-terminals here";
    AnswerProbes(child);
    child.Wait();
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 7);
    const std::string& out = child.output;
    const size_t enter = out.find("\x1b[?1049h"), text = out.find("VORPALINE is loading..."),
                 title = out.find("\x1b]2;Vorpaline\a"), leave = out.rfind(LEAVE),
                 frame = out.find("\xe2\x96\x92", text);  // the frame's first medium shade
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
    EXPECT_EQ(out.substr(out.size() - strlen(LEAVE)), LEAVE);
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
            int stage = 0;
            for (int poll = 0; poll < 3000 && stage < 3; poll++) {
                DWORD count = 0;
                GetNumberOfConsoleInputEvents(input, &count);
                INPUT_RECORD records[16];
                DWORD read = 0;
                if (count > 0) ReadConsoleInputA(input, records, count < 16 ? count : 16, &read);
                for (DWORD i = 0; i < read; i++) {
                    const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
                    if (stage == 0 && k.wVirtualKeyCode == VK_SPACE && k.bKeyDown && read == 1) stage = 1;
                    else if (stage == 1 && k.wVirtualKeyCode == VK_SPACE && !k.bKeyDown) stage = 2;
                    else if (stage == 2 && k.wVirtualKeyCode == VK_ESCAPE && k.bKeyDown) stage = 3;
                    else return 20 + stage;
                }
                Sleep(2);
            }
            PlatformStop();
            return stage == 3 ? 0 : 30 + stage;
        }))
        FAIL() << "no pseudo-terminals here";
    AnswerProbes(child);
    child.Read(100);
    child.Type(" ");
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
                for (int n = 0;; n++) {
                    WriteUniformFrame((WCHAR)(176 + n % 3), (WORD)(n & 0xFF));
                    Sleep(1);
                }
            }))
            FAIL() << "no pseudo-terminals here";
        AnswerProbes(child);
        child.Read(300);
        kill(child.pid, signal);
        child.Wait();
        ASSERT_TRUE(WIFSIGNALED(child.status)) << signal;
        EXPECT_EQ(WTERMSIG(child.status), signal);
        ASSERT_GE(child.output.size(), strlen(LEAVE));
        EXPECT_EQ(child.output.substr(child.output.size() - strlen(LEAVE)), LEAVE) << signal;
        EXPECT_TRUE(child.Cooked()) << signal;
    }
}

// REP is used only where the terminal repeats a UTF-8 glyph: the probe
// repeats a medium shade and reads the cursor column. tmux 3.3 repeats only
// ASCII (the cursor stays in column 2), and dropping its REPs would put every
// later cell of the row out of place.
TEST(PlatformPty, RepeatsGlyphsOnlyWhereTheTerminalRepeatsAUtf8Glyph) {
    for (const char* column : {"2", "3"}) {
        PtyChild child;
        if (!SpawnOnPty(child, [] {
                if (StartTerminal() != 0) return 10;
                WriteUniformFrame(177, 0x1E);
                Sleep(200);
                PlatformStop();
                return 0;
            }))
            FAIL() << "no pseudo-terminals here";
        child.Read(2000, "\x1b[c");
        const std::string probe = "\xe2\x96\x92\x1b[b\x1b[6n";
        const size_t probed = child.output.find(probe);
        ASSERT_NE(probed, std::string::npos) << "no REP probe";
        child.Type(std::string("\x1b[1;") + column + "R\x1b[?1;2c");
        child.Wait();
        EXPECT_EQ(child.ExitCode(), 0);
        EmulatedTerminal term(80, 50);
        term.Feed(child.output.substr(probed + probe.size()));
        EXPECT_EQ(term.repeats > 0, column[0] == '3') << "cursor reported in column " << column;
    }
}

// Ctrl-Z: the terminal goes back to the shell as it was while the show is
// stopped, and is taken again, with the whole frame repainted, when it
// continues. The child plays a job-control shell (a process group of its
// own stops only where a shell of its session waits for it): it runs the
// show in the foreground, says "[stopped]" when Ctrl-Z stops it, and on a
// line typed continues it in the foreground.
TEST(PlatformPty, CtrlZGivesTheTerminalBackAndContinuingTakesItAgain) {
    PtyChild child;
    if (!SpawnOnPty(child, [] {
            signal(SIGTTOU, SIG_IGN);  // taking the terminal back and forth
            const pid_t show = fork();
            if (show == 0) {
                setpgid(0, 0);
                tcsetpgrp(STDIN_FILENO, getpid());
                signal(SIGTTOU, SIG_DFL);
                if (StartTerminal() != 0) _exit(10);
                for (int n = 0; n < 300; n++) {
                    WriteUniformFrame(177, 0x1E);
                    Sleep(10);
                }
                PlatformStop();
                _exit(0);
            }
            setpgid(show, show);
            tcsetpgrp(STDIN_FILENO, show);
            int status = 0;
            if (waitpid(show, &status, WUNTRACED) != show || !WIFSTOPPED(status)) return 20;
            tcsetpgrp(STDIN_FILENO, getpid());
            if (write(STDOUT_FILENO, "[stopped]", 9) != 9) return 21;
            char line[16];
            if (read(STDIN_FILENO, line, sizeof line) <= 0) return 22;
            tcsetpgrp(STDIN_FILENO, show);
            kill(-show, SIGCONT);
            if (waitpid(show, &status, 0) != show) return 23;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 24;
        }))
        FAIL() << "no pseudo-terminals here";
    const std::string enter = "\x1b[?1049h", medium = "\xe2\x96\x92";
    AnswerProbes(child);
    child.Read(2000, medium);
    child.Type("\x1a");  // Ctrl-Z
    child.Read(2000, "[stopped]");
    const size_t stopped = child.output.find("[stopped]");
    ASSERT_NE(stopped, std::string::npos);
    ASSERT_GE(stopped, strlen(LEAVE));
    EXPECT_EQ(child.output.substr(stopped - strlen(LEAVE), strlen(LEAVE)), LEAVE);
    EXPECT_TRUE(child.Cooked());

    child.Type("\n");
    for (int i = 0; i < 40 && child.output.find(medium, child.output.find(enter, stopped)) == std::string::npos; i++)
        child.Read(50);
    const size_t again = child.output.find(enter, stopped);
    ASSERT_NE(again, std::string::npos) << "the terminal not taken again";
    EXPECT_NE(child.output.find(medium, again), std::string::npos) << "no repaint";
    EXPECT_FALSE(child.Cooked());
    child.Wait();
    EXPECT_EQ(child.ExitCode(), 0);
    EXPECT_TRUE(child.Cooked());
}

// --exact-palette where the terminal answers the colour query: the 16
// entries hold the console's colours for the run, frames use 16-colour codes
// even where 24-bit colour is declared, and every way out resets the palette.
TEST(PlatformPty, AnExactPaletteIsSetForTheRunAndResetOnEveryWayOut) {
    for (int how : {0, SIGTERM}) {
        PtyChild child;
        const bool signalled = how != 0;
        if (!SpawnOnPty(child, [signalled] {
                setenv("COLORTERM", "truecolor", 1);
                PlatformOptions options;
                options.backend = BackendKind::Terminal;
                options.mute = true;
                options.terminal.exactPalette = true;
                options.terminal.mode = TerminalMode::Cells;  // glyph cells in palette entries (24-bit half blocks need none)
                if (!PlatformStart(options)) return 10;
                WriteUniformFrame(176, 0x1E);
                Sleep(200);
                if (signalled) raise(SIGTERM);
                PlatformStop();
                return 0;
            }))
            FAIL() << "no pseudo-terminals here";
        child.Read(2000, "\x1b[c");
        EXPECT_NE(child.output.find("\x1b]4;0;?\x1b\\"), std::string::npos);
        child.Type("\x1b]4;0;rgb:0000/0000/0000\x1b\\\x1b[?1;2c");
        child.Wait();
        const std::string& out = child.output;
        const size_t set = out.find("\x1b]4;0;rgb:00/00/00;1;rgb:80/00/00;2;rgb:00/80/00;3;rgb:80/80/00;4;rgb:00/00/80;");
        const size_t frame = std::min(out.find("\xe2\x96\x91"), out.find("\xe2\x96\x93")),  // light or dark shade
            reset = out.rfind("\x1b]104\x1b\\");
        ASSERT_NE(set, std::string::npos) << how;
        EXPECT_NE(out.find(";15;rgb:ff/ff/ff\x1b\\", set), std::string::npos);
        ASSERT_NE(frame, std::string::npos) << how;
        ASSERT_NE(reset, std::string::npos) << how;
        EXPECT_LT(set, frame);
        EXPECT_LT(frame, reset);
        // Before the reset the terminal shows the frame in palette entries 0-15 only.
        EmulatedTerminal term(80, 50);
        term.Feed(out.substr(0, reset));
        for (int y = 0; y < 50; y++)
            for (int x = 0; x < 80; x++) {
                const EmulatedTerminal::Cell cell = term.At(x, y);
                ASSERT_TRUE(cell.foregroundIndex >= 0 && cell.foregroundIndex < 16 && cell.backgroundIndex >= 0 &&
                            cell.backgroundIndex < 16)
                    << how << " at " << x << "," << y << ": " << cell.foregroundIndex << " over " << cell.backgroundIndex;
                ASSERT_EQ(BlendQuarters(cell.foreground, cell.background, UnicodeQuarters(cell.glyph)),
                          BlendQuarters(ConsolePacked(0xE), ConsolePacked(0x1), 1))
                    << how << " at " << x << "," << y;
            }
        EXPECT_EQ(out.substr(out.size() - strlen(LEAVE)), LEAVE);
        EXPECT_TRUE(child.Cooked());
    }
}

// In 16 colours the terminal's palette is asked for, and cells are matched
// to the colours it reports (xterm's for entries it does not report, or
// reports malformed): a uniform navy frame is a solid entry 4 where the
// terminal says that entry is navy, and xterm's choice otherwise.
TEST(PlatformPty, SixteenColoursAreMatchedToThePaletteTheTerminalReports) {
    TerminalPalette navyBlue = XtermPalette();
    navyBlue.rgb[1] = 0x000080;  // console 1 is SGR entry 4
    const struct {
        const char* reply;
        TerminalPalette palette;
    } cases[] = {
        {"\x1b]4;4;rgb:0000/0000/8080\x1b\\", navyBlue},
        {"", XtermPalette()},
        {"\x1b]4;4;rgb:0000/0000/80g0\x1b\\\x1b]4;4;rgb:00/00\a", XtermPalette()},
    };
    const uint32_t navy = 0x000080;
    std::string looks[2];
    for (const auto& c : cases) {
        PtyChild child;
        if (!SpawnOnPty(
                child,
                [] {
                    if (StartTerminal() != 0) return 10;
                    WriteUniformFrame(219, 0x01);
                    Sleep(200);
                    PlatformStop();
                    return 0;
                },
                "xterm"))
            FAIL() << "no pseudo-terminals here";
        child.Read(2000, "\x1b[c");
        for (int n = 0; n < 16; n++)
            EXPECT_NE(child.output.find("\x1b]4;" + std::to_string(n) + ";?\x1b\\"), std::string::npos) << n;
        child.Type(std::string(c.reply) + "\x1b[?1;2c");
        child.Wait();
        EXPECT_EQ(child.ExitCode(), 0);
        // What the matcher makes of navy with that palette, and what it shows.
        CellMatcher matcher(ColourDepth::Sixteen, c.palette, false);
        const TerminalCell chosen = matcher.Best(navy, navy);
        const int quarters = chosen.glyph == 219 ? 4 : chosen.glyph == 176 ? 1 : chosen.glyph == 177 ? 2 : -1;
        ASSERT_GE(quarters, 0) << c.reply;
        const uint32_t background = chosen.background < 16 ? c.palette.rgb[chosen.background] : 0;
        const uint32_t want = BlendQuarters(c.palette.rgb[chosen.foreground], background, quarters);
        EmulatedTerminal term(80, 50);
        term.Feed(child.output.substr(0, child.output.rfind(LEAVE)));
        const EmulatedTerminal::Cell cell = term.At(40, 25);
        const int q = UnicodeQuarters(cell.glyph);
        // Only the colours the glyph shows need be entries 0-15.
        auto entry = [&](int index, bool seen) {
            EXPECT_TRUE(!seen || (index >= 0 && index < 16)) << c.reply << ": " << index;
            return index >= 0 && index < 16 ? c.palette.rgb[ConsoleOfAnsi(index)] : 0;
        };
        const uint32_t shown =
            BlendQuarters(entry(cell.foregroundIndex, q > 0), entry(cell.backgroundIndex, q < 4), q);
        EXPECT_EQ(shown, want) << c.reply;
        looks[c.palette == navyBlue ? 0 : 1] = std::to_string(chosen.glyph) + "/" + std::to_string(chosen.foreground);
    }
    EXPECT_EQ(looks[0], "219/1");  // the reported entry itself
    EXPECT_NE(looks[0], looks[1]);
}

// --mode pixels: where the terminal answers the kitty graphics query, frames
// (after the loader's text) go as images, and every way out deletes the
// image; where it answers neither that nor lists sixel, cells and a message.
TEST(PlatformPty, PixelsModeSendsImagesWhereTheTerminalShowsThem) {
    for (int how : {0, SIGTERM, -1}) {
        PtyChild child;
        const bool signalled = how == SIGTERM;
        if (!SpawnOnPty(child, [signalled] {
                PlatformOptions options;
                options.backend = BackendKind::Terminal;
                options.mute = true;
                options.terminal.mode = TerminalMode::Pixels;
                if (!PlatformStart(options)) return 10;
                Print("VORPALINE is loading...");
                Sleep(100);
                WriteUniformFrame(177, 0x1E);
                Sleep(300);
                if (signalled) raise(SIGTERM);
                PlatformStop();
                return 0;
            }))
            FAIL() << "no pseudo-terminals here";
        child.Read(2000, "\x1b[c");
        const std::string& out = child.output;
        EXPECT_NE(out.find("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"), std::string::npos);
        if (how >= 0) {
            child.Type("\x1b_Gi=31;OK\x1b\\\x1b[6;16;8t\x1b[?62;22c");  // kitty: 8 x 16 pixel cells
        } else {
            child.Type("\x1b[?62;22c");
        }
        child.Wait();
        const size_t text = out.find("VORPALINE is loading..."), image = out.find("\x1b_Ga=T,f=100,i=1,p=1,q=2,C=1,Y=8,");
        ASSERT_NE(text, std::string::npos);
        if (how >= 0) {
            // 640 x 800 pixels: the picture at scale 1, 200 pixels down: row 12 (1-based 13) and 8 pixels.
            ASSERT_NE(image, std::string::npos) << how;
            EXPECT_LT(text, image);
            EmulatedTerminal term(80, 50);
            term.Feed(out.substr(0, image));
            int x, y;
            term.Cursor(x, y);
            EXPECT_EQ(x, 0);
            EXPECT_EQ(y, 12);
            const size_t deleted = out.rfind(KITTY_DELETE_IMAGE_BYTES);
            ASSERT_NE(deleted, std::string::npos) << how;
            EXPECT_GT(deleted, image);
        } else {
            EXPECT_EQ(image, std::string::npos);
            EXPECT_NE(out.find("\xe2\x96\x92"), std::string::npos);  // cells instead
            // The reason, once the terminal is restored.
            const size_t reason = out.find("--mode pixels: the terminal shows no images");
            ASSERT_NE(reason, std::string::npos);
            EXPECT_GT(reason, out.rfind(LEAVE));
        }
        if (how >= 0) {
            EXPECT_EQ(out.substr(out.size() - strlen(LEAVE)), LEAVE);
        }
        EXPECT_TRUE(child.Cooked());
    }
}

// The program itself in the pty: it shows the demo until ESC or a signal
// while the terminal has stopped reading. It must end and give the terminal
// back at once: the frame in flight is dropped.
TEST(PlatformPty, EscapeAndSignalsEndTheShowAtOnceWhileTheTerminalStalls) {
    for (int how : {0, SIGTERM}) {
        PtyChild child;
        if (!SpawnOnPty(child, [] {
                if (chdir(VORPALINE_SOURCE_DIR) != 0) return 126;
                execl(VORPALINE_PROGRAM, "vorpaline", "--mute", (char*)nullptr);
                return 127;
            }))
            FAIL() << "no pseudo-terminals here";
        AnswerProbes(child);
        child.Read(3000, "SPACE now to start");
        child.Type(" ");
        child.Read(1500);  // the show runs
        ASSERT_FALSE(child.output.empty());
        // Stop reading: the terminal's queue fills and the writer waits.
        struct timespec stall = {1, 0};
        nanosleep(&stall, nullptr);
        const auto start = std::chrono::steady_clock::now();
        if (how == 0) {
            child.Type("\x1b");
        } else {
            kill(child.pid, how);
        }
        bool ended = false;
        for (int i = 0; i < 1500 && !ended; i++) {
            ended = waitpid(child.pid, &child.status, WNOHANG) == child.pid;
            if (!ended) {
                struct timespec ms = {0, 2000000};
                nanosleep(&ms, nullptr);
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        child.finished = ended;
        ASSERT_TRUE(ended) << (how ? "SIGTERM" : "ESC");
        // Measured well under 0.2 s; the bound here only leaves room for a busy machine.
        EXPECT_LT(seconds, 1.0) << (how ? "SIGTERM" : "ESC");
        printf("%s ended the show %.0f ms after it came, with the terminal stalled\n", how ? "SIGTERM" : "ESC",
               seconds * 1000);
        child.Read(500);
        if (how == 0) {
            ASSERT_TRUE(WIFEXITED(child.status));
            EXPECT_EQ(WEXITSTATUS(child.status), 0);
        } else {
            ASSERT_TRUE(WIFSIGNALED(child.status));
        }
        ASSERT_GE(child.output.size(), strlen(LEAVE));
        EXPECT_EQ(child.output.substr(child.output.size() - strlen(LEAVE)), LEAVE);
        EXPECT_TRUE(child.Cooked());
    }
}

// Inside tmux (which does not answer the mode 2026 probe) frames are
// synchronized all the same, and none is larger than tmux keeps for a pane.
TEST(PlatformPty, InsideTmuxFramesAreSynchronizedAndSmall) {
    PtyChild child;
    if (!SpawnOnPty(child, [] {
            setenv("TMUX", "/tmp/tmux-0/default,1,0", 1);
            setenv("COLORTERM", "truecolor", 1);
            if (StartTerminal() != 0) return 10;
            CHAR_INFO frame[50][80];
            SMALL_RECT region = {0, 0, 79, 49};
            uint32_t state = 1;
            for (int n = 0; n < 40; n++) {  // noise in 24-bit colour: far more than 32 KB a frame
                for (auto& row : frame)
                    for (CHAR_INFO& cell : row) {
                        state = state * 214013u + 2531011u;
                        cell.Char.UnicodeChar = (WCHAR)(176 + (state >> 16) % 3);
                        cell.Attributes = (WORD)((state >> 20) & 0xFF);
                    }
                WriteConsoleOutputA(GetStdHandle(STD_OUTPUT_HANDLE), &frame[0][0], COORD{80, 50}, COORD{0, 0}, &region);
                Sleep(20);
            }
            PlatformStop();
            return 0;
        }))
        FAIL() << "no pseudo-terminals here";
    child.Read(2000, "\x1b[c");
    child.Type("\x1b[?1;2c");  // tmux 3.3: device attributes, nothing else
    child.Wait();
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 0);
    const std::string& out = child.output;
    int frames = 0;
    for (size_t at = out.find("\x1b[?2026h"); at != std::string::npos; at = out.find("\x1b[?2026h", at + 1)) {
        const size_t end = out.find("\x1b[?2026l", at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end + 8 - at, 32000u);
        frames++;
    }
    EXPECT_GE(frames, 5);
}

}  // namespace
