// hostile_terminal_test.cpp - terminals that lie, flood and cut: cell sizes
// no screen has, escape sequences cut across reads, keys typed while the
// probes go unanswered, mouse and other reports among the keys.
//
// The decoder and the pixels layout on their own, then the program itself
// in a pseudo-terminal that answers (or lies to) its probes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/terminal/images.h"
#include "platform/tty/input_decoder.h"
#include "support/files.h"
#include "support/linux/pty.h"

namespace {

using support::PtyChild;
using support::SpawnOnPty;

// The key presses of a series of reads (bytes, time), and of a poll long after.
std::vector<WORD> PressesOf(const std::vector<std::pair<std::string, DWORD>>& reads) {
    KeyDecoder decoder;
    std::vector<WORD> presses;
    DWORD last = 0;
    auto poll = [&](const std::string& bytes, DWORD time) {
        std::vector<INPUT_RECORD> events;
        TerminalReplies replies;
        DecodeTerminalInput(decoder, bytes.data(), bytes.size(), time, events, replies);
        for (const INPUT_RECORD& e : events)
            if (e.Event.KeyEvent.bKeyDown) presses.push_back(e.Event.KeyEvent.wVirtualKeyCode);
        last = time;
    };
    for (const auto& read : reads) poll(read.first, read.second);
    poll("", last + 10 * ESCAPE_GRACE_MS);
    return presses;
}

TEST(HostileTerminal, SequencesCutAcrossReadsAndReportsAmongKeys) {
    const WORD UP = VK_UP;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, DWORD>> reads;
        std::vector<WORD> presses;
    } cases[] = {
        // Each read ends one arrow and begins the next: each is timed from its own first byte.
        {"arrows cut 20 ms apart", {{"\x1b[", 0}, {"A\x1b[", 20}, {"A\x1b", 40}, {"[A\x1b[", 60}, {"A", 80}}, {UP, UP, UP, UP}},
        {"one arrow in three reads", {{"\x1b", 0}, {"[", 10}, {"A", 20}}, {UP}},
        {"a lone ESC is still ESC", {{"\x1b", 0}}, {VK_ESCAPE}},
        // A sequence begun and never finished is some key, never ESC.
        {"a sequence given up", {{"\x1b[1;", 0}, {"", 100}}, {VK_UNKNOWN_KEY}},
        // Mouse reports: X10 (a press of button 1 is "ESC [ M SPACE x y"), cut too; SGR; urxvt.
        {"X10 mouse press and release", {{"\x1b[M !!\x1b[M#!!", 0}}, {}},
        {"X10 mouse report cut", {{"\x1b[M", 0}, {" ", 5}, {"!!", 10}}, {}},
        {"SGR mouse reports", {{"\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<64;3;3M", 0}}, {}},
        {"urxvt mouse report", {{"\x1b[32;10;5M", 0}}, {}},
        // Reports nobody asked for.
        {"reports", {{"\x1b[12;40R\x1b[8;50;80t\x1b[0n\x1b[2026;2$y", 0}}, {}},
        {"shift+F3 stays a key", {{"\x1b[1;2R", 0}}, {VK_F1 + 2}},
        {"keys around a mouse report", {{"a\x1b[M !!b", 0}}, {'A', 'B'}},
    };
    for (const Case& c : cases) EXPECT_EQ(PressesOf(c.reads), c.presses) << c.what;
}

TEST(HostileTerminal, CellSizesNoScreenHasAreUnknownAndTheImageHasABudget) {
    struct Case {
        int columns, rows, cellWidth, cellHeight;
        bool fits;
        int scale;
    } cases[] = {
        {80, 50, 65535, 65535, false, 0},
        {80, 50, 4000, 4000, false, 0},
        {80, 50, 800, 400, false, 0},
        {80, 50, 3, 8, false, 0},
        {2000, 2000, 8, 16, true, 4},   // room for scale 25: the budget keeps it at 4
        {80, 50, 128, 256, true, 4},    // the largest cell believed
        {65535, 65535, 128, 256, true, 4},
        {200, 60, 10, 20, true, 3},     // below the budget, as before
    };
    for (const Case& c : cases) {
        const PixelLayout layout = ChoosePixelLayout(c.columns, c.rows, c.cellWidth, c.cellHeight, KittyImages);
        const std::string what = std::to_string(c.cellWidth) + " x " + std::to_string(c.cellHeight) + " in " +
                                 std::to_string(c.columns) + " x " + std::to_string(c.rows);
        EXPECT_EQ(layout.fits, c.fits) << what;
        EXPECT_EQ(layout.scale, c.scale) << what;
    }
}

// ---- the program in a pseudo-terminal ----

// Starts the program with `args` in the source folder (its data), the pty
// claiming xpixel x ypixel pixels.
bool SpawnProgram(PtyChild& child, std::vector<std::string> args, unsigned short xpixel = 0,
                  unsigned short ypixel = 0, const std::string& directory = VORPALINE_SOURCE_DIR) {
    return SpawnOnPty(child, [&] {
        struct winsize size = {50, 80, xpixel, ypixel};
        ioctl(STDIN_FILENO, TIOCSWINSZ, &size);
        if (chdir(directory.c_str()) != 0) return 126;
        std::vector<char*> argv = {(char*)"vorpaline"};
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(VORPALINE_PROGRAM, argv.data());
        return 127;
    });
}

// The most memory the process has held, in MB.
double PeakMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return atof(line.c_str() + 6) / 1024;
    return -1;
}

#if defined(__SANITIZE_ADDRESS__)
const double MEMORY_BOUND_MB = 1000;  // the sanitizer's own shadow and quarantine
#else
const double MEMORY_BOUND_MB = 100;
#endif

bool Alive(PtyChild& child) {
    if (child.finished) return false;
    child.finished = waitpid(child.pid, &child.status, WNOHANG) == child.pid;
    return !child.finished;
}

// ESC: the program ends within a second, with 0, the terminal restored.
void EndWithEscape(PtyChild& child, const std::string& what) {
    ASSERT_TRUE(Alive(child)) << what << ": ended by itself";
    const auto start = std::chrono::steady_clock::now();
    child.Type("\x1b");
    child.Wait(5000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.0) << what;
    EXPECT_EQ(child.ExitCode(), 0) << what;
    EXPECT_TRUE(child.Cooked()) << what;
}

const char* const PROMPT = "SPACE now to start";

TEST(HostileTerminal, PixelsModeBelievesNoCellSizeNoScreenHas) {
    struct Case {
        const char* cellReply;
        unsigned short xpixel, ypixel;
        bool image;
    } cases[] = {
        {"\x1b[6;65535;65535t", 65535, 65535, false},
        {"\x1b[6;4000;4000t", 0, 0, false},
        {"\x1b[6;400;800t", 0, 0, false},
        {"\x1b[6;256;128t", 0, 0, true},  // the largest believed: an image at the budget's scale
    };
    for (const Case& c : cases) {
        PtyChild child;
        if (!SpawnProgram(child, {"--mute", "--mode", "pixels"}, c.xpixel, c.ypixel)) FAIL() << "no pseudo-terminals here";
        child.Read(3000, "\x1b[c");
        child.Type(std::string("\x1b_Gi=31;OK\x1b\\") + c.cellReply + "\x1b[?2026;2$y\x1b[?62;22c");
        child.Read(3000, PROMPT);
        child.Type(" ");
        child.Read(1500);  // the show runs
        const double peak = PeakMegabytes(child.pid);
        printf("cell %s: peak %.0f MB\n", c.cellReply + 4, peak);
        EXPECT_LT(peak, MEMORY_BOUND_MB) << c.cellReply + 1;
        EXPECT_EQ(child.output.find("\x1b_Ga=T") != std::string::npos, c.image) << c.cellReply + 1;
        EndWithEscape(child, c.cellReply + 1);
    }
}

TEST(HostileTerminal, ArrowKeysCutAcrossReadsNeverEndTheShow) {
    PtyChild child;
    if (!SpawnProgram(child, {"--mute"})) FAIL() << "no pseudo-terminals here";
    child.Read(3000, "\x1b[c");
    child.Type("\x1b[?2026;2$y\x1b[?62;22c");
    child.Read(3000, PROMPT);
    child.Type(" ");
    child.Read(500);
    for (int run = 0; run < 3; run++) {
        // Every read finishes one arrow and begins the next, 20 ms apart.
        child.Type("\x1b[");
        for (int key = 0; key < 8; key++) {
            child.Read(20);
            child.Type("A\x1b[");
        }
        child.Read(20);
        child.Type("A");
        // A held arrow in 16 KB writes: the pty hands them over in pieces.
        std::string held;
        while (held.size() < 4 * 16384) held += "\x1b[B";
        for (size_t at = 0; at < held.size(); at += 16384) {
            child.Type(held.substr(at, 16384));
            child.Read(10);
        }
        child.Read(300);
        ASSERT_TRUE(Alive(child)) << "run " << run << ": ended with status " << child.status;
    }
    EndWithEscape(child, "after the arrows");
}

TEST(HostileTerminal, KeysTypedWhileTheProbesGoUnansweredAreBounded) {
    struct Case {
        std::vector<std::string> args;
        int floodMs;
    } cases[] = {
        {{"--mute"}, 400},
        {{"--mute", "--mode", "pixels"}, 1000},
    };
    for (const Case& c : cases) {
        PtyChild child;
        if (!SpawnProgram(child, c.args)) FAIL() << "no pseudo-terminals here";
        child.Read(3000, "\x1b[c");
        // Nothing answers; a key flood instead.
        fcntl(child.master, F_SETFL, fcntl(child.master, F_GETFL) | O_NONBLOCK);
        const std::string flood(65536, 'x');
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.floodMs);
        size_t flooded = 0;
        while (std::chrono::steady_clock::now() < end) {
            const ssize_t n = write(child.master, flood.data(), flood.size());
            if (n > 0) {
                flooded += (size_t)n;
            } else {
                struct pollfd p = {child.master, POLLOUT, 0};
                poll(&p, 1, 1);
            }
        }
        fcntl(child.master, F_SETFL, fcntl(child.master, F_GETFL) & ~O_NONBLOCK);
        child.Read(4000, PROMPT);
        child.Read(300);
        child.Type(" ");
        child.Read(300);
        const double peak = PeakMegabytes(child.pid);
        printf("%s: flood of %d ms (%.1f MB), peak %.0f MB\n", c.args.back().c_str(), c.floodMs, flooded / 1e6, peak);
        EXPECT_LT(peak, MEMORY_BOUND_MB) << c.args.back();
        EndWithEscape(child, c.args.back());
    }
}

// F12 where the screenshots folder cannot be made: the title and standard
// error say why, not only that the file is not there.
TEST(HostileTerminal, AScreenshotFolderThatCannotBeMadeIsTheReasonGiven) {
    support::TempDir dir;
    ASSERT_EQ(symlink("nowhere", (dir / "screenshots").c_str()), 0);
    struct Case {
        std::string folder, reason;
    } cases[] = {
        {dir.path(), "is there but is no folder"},  // a link to nothing in its place
        // Read-only: for the superuser only a file system that refuses folders is.
        {geteuid() == 0 ? "/sys" : dir / "read-only", geteuid() == 0 ? strerror(EPERM) : strerror(EACCES)},
    };
    if (geteuid() != 0) {
        mkdir(cases[1].folder.c_str(), 0555);
    }
    for (const Case& c : cases) {
        PtyChild child;
        if (!SpawnProgram(child, {"--mute", "--data", VORPALINE_SOURCE_DIR "/data"}, 0, 0, c.folder))
            FAIL() << "no pseudo-terminals here";
        child.Read(3000, "\x1b[c");
        child.Type("\x1b[?2026;2$y\x1b[?62;22c");
        child.Read(3000, PROMPT);
        child.Type(" ");
        child.Read(500);
        child.Type("\x1b[24~");
        child.Read(1200);
        EndWithEscape(child, c.folder);
        const std::string why = "the folder screenshots cannot be made: " + c.reason;
        EXPECT_NE(child.output.find("screenshot failed: " + why), std::string::npos) << c.folder;  // the title
        EXPECT_NE(child.output.find(".rtf: " + why + "\r\n"), std::string::npos) << c.folder;    // standard error
    }
}

// Mouse reports through the backend: never a key (a press of button 1 was SPACE).
TEST(HostileTerminal, MouseReportsAreNoKeys) {
    PtyChild child;
    if (!SpawnOnPty(child, [] {
            PlatformOptions options;
            options.backend = BackendKind::Terminal;
            options.mute = true;
            if (!PlatformStart(options)) return 10;
            // Exit code: 0 when the first key down is Q; else its code.
            HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
            for (int poll = 0; poll < 1500; poll++) {
                DWORD count = 0, read = 0;
                INPUT_RECORD records[16];
                GetNumberOfConsoleInputEvents(input, &count);
                if (count > 0) ReadConsoleInputA(input, records, count < 16 ? count : 16, &read);
                for (DWORD i = 0; i < read; i++) {
                    const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
                    if (!k.bKeyDown) continue;
                    PlatformStop();
                    return k.wVirtualKeyCode == 'Q' ? 0 : 1 + k.wVirtualKeyCode % 250;
                }
                Sleep(2);
            }
            PlatformStop();
            return 255;
        }))
        FAIL() << "no pseudo-terminals here";
    child.Read(2000, "\x1b[c");
    child.Type("\x1b[?2026;2$y\x1b[?1;2c");
    child.Read(100);
    child.Type("\x1b[M !!\x1b[M#!!\x1b[<0;10;5M\x1b[<0;10;5m\x1b[32;10;5M\x1b[12;40R");
    child.Read(50);
    child.Type("\x1b[M");  // a report cut across reads
    child.Read(15);
    child.Type(" ##q");
    child.Wait();
    EXPECT_EQ(child.ExitCode(), 0) << "first key: " << child.ExitCode() - 1 << " (32 is SPACE)";
    EXPECT_TRUE(child.Cooked());
}

}  // namespace
