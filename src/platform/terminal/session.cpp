// session.cpp - entering and restoring the terminal (session.h).
#include "platform/terminal/session.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console_colours.h"
#include "platform/terminal/output.h"
#include "platform/tty/device.h"

namespace {

// What enters and leaves the program's terminal state. CAN first ends any
// escape sequence that a dropped frame left unfinished.
const char ENTER_BYTES[] = "\x1b[22;0t\x1b[?1049h\x1b[?7l";
const char KITTY_KEYBOARD_POP[] = "\x1b[<u";
const char CANCEL_BYTE[] = "\x18";
const char LEAVE_BYTES[] = "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l\x1b[23;0t";
const char PALETTE_RESET[] = "\x1b]104\x1b\\";

struct Session {
    int outputFd = -1;                // our own non-blocking description of the terminal
    bool outputSharesStdout = false;  // could not open one: stdout made non-blocking for the run
    int savedStdoutFlags = 0;
    int keyboardFd = STDIN_FILENO;
    bool keyboardOpenedHere = false;  // keyboardFd is /dev/tty, ours to close
    TtyModes modes;                   // the keyboard's; fd -1: it is no terminal
    std::atomic<bool> kittyPushed{false};
    std::atomic<bool> paletteSet{false};
    std::atomic<bool> restored{true};
    char paletteBytes[512] = "";  // sets entries 0-15 to the console colours
};
Session Terminal;

// A description of the terminal of its own, so that making it non-blocking
// leaves standard output as it is.
bool OpenOutput() {
    const char* name = ttyname(STDOUT_FILENO);
    Terminal.outputFd = name ? open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    Terminal.outputSharesStdout = Terminal.outputFd < 0;
    if (Terminal.outputSharesStdout) {
        Terminal.outputFd = STDOUT_FILENO;
        Terminal.savedStdoutFlags = fcntl(Terminal.outputFd, F_GETFL);
        if (Terminal.savedStdoutFlags < 0) return false;
    }
    return true;
}

// Standard input when it is a terminal; otherwise the controlling terminal
// when we are in its foreground; otherwise standard input, which then gives
// no keys.
void OpenKeyboard() {
    Terminal.keyboardFd = STDIN_FILENO;
    Terminal.keyboardOpenedHere = false;
    if (!isatty(STDIN_FILENO)) {
        const int tty = OpenForegroundTerminal();
        if (tty >= 0) {
            Terminal.keyboardFd = tty;
            Terminal.keyboardOpenedHere = true;
        }
    }
    ReadTtyModes(Terminal.modes, Terminal.keyboardFd);
}

void MakePaletteBytes() {
    std::string bytes = "\x1b]4";
    for (int ansi = 0; ansi < 16; ansi++) {
        const int console = (ansi & 8) | ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2);
        char entry[32];
        snprintf(entry, sizeof entry, ";%d;rgb:%02x/%02x/%02x", ansi, CONSOLE_COLOURS[console].red,
                 CONSOLE_COLOURS[console].green, CONSOLE_COLOURS[console].blue);
        bytes += entry;
    }
    bytes += "\x1b\\";
    snprintf(Terminal.paletteBytes, sizeof Terminal.paletteBytes, "%s", bytes.c_str());
}

bool SameTerminal(int a, int b) {
    struct stat sa, sb;
    return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

}  // namespace

bool OpenTerminalSession() {
    if (!isatty(STDOUT_FILENO)) {
        fputs("vorpaline: standard output is not a terminal\n", stderr);
        return false;
    }
    fflush(stdout);
    if (!OpenOutput()) {
        fputs("vorpaline: the terminal cannot be written to\n", stderr);
        return false;
    }
    OpenKeyboard();
    MakePaletteBytes();
    Terminal.kittyPushed = false;
    Terminal.paletteSet = false;
    return true;
}

void CloseTerminalSession() {
    if (Terminal.outputFd >= 0 && !Terminal.outputSharesStdout) close(Terminal.outputFd);
    Terminal.outputFd = -1;
    if (Terminal.keyboardOpenedHere) close(Terminal.keyboardFd);
    Terminal.keyboardOpenedHere = false;
    Terminal.keyboardFd = STDIN_FILENO;
    Terminal.modes = TtyModes();
}

void WriteToTerminal(const char* text) { WriteWithin(Terminal.outputFd, text, strlen(text), RESTORE_WAIT_MS); }

bool RestoreTerminal() {
    if (Terminal.restored.exchange(true)) return false;
    tcflush(Terminal.outputFd, TCOFLUSH);
    char bytes[256] = "";
    strcat(bytes, CANCEL_BYTE);
    if (Terminal.kittyPushed.load()) strcat(bytes, KITTY_KEYBOARD_POP);  // the alternate screen keeps its own stack
    if (const char* erase = TakeImageToErase()) strcat(bytes, erase);
    if (Terminal.paletteSet.load()) strcat(bytes, PALETTE_RESET);
    strcat(bytes, LEAVE_BYTES);
    WriteToTerminal(bytes);
    if (Terminal.outputSharesStdout) fcntl(Terminal.outputFd, F_SETFL, Terminal.savedStdoutFlags);
    RestoreTtyModes(Terminal.modes, true);
    return true;
}

void EnterTerminal() {
    if (Terminal.outputSharesStdout) fcntl(Terminal.outputFd, F_SETFL, Terminal.savedStdoutFlags | O_NONBLOCK);
    EnterRawModes(Terminal.modes);
    WriteToTerminal(ENTER_BYTES);
    if (Terminal.kittyPushed.load()) WriteToTerminal(KITTY_KEYBOARD_PUSH);
    if (Terminal.paletteSet.load()) WriteToTerminal(Terminal.paletteBytes);
    Terminal.restored = false;
}

int TerminalOutputFd() { return Terminal.outputFd; }
int TerminalKeyboardFd() { return Terminal.modes.fd; }
bool ErrorsShareTerminal() { return SameTerminal(STDOUT_FILENO, STDERR_FILENO); }

void QueryTerminalSize(TerminalScreen& screen) {
    struct winsize size;
    if (ioctl(Terminal.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        screen.columns = size.ws_col;
        screen.rows = size.ws_row;
        if (size.ws_xpixel > 0 && size.ws_ypixel > 0)
            screen.cellWidth = size.ws_xpixel / size.ws_col, screen.cellHeight = size.ws_ypixel / size.ws_row;
    }
}

void QueryCellSize(ImageScreen& image) {
    struct winsize size;
    if (ioctl(Terminal.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_xpixel > 0 && size.ws_ypixel > 0 &&
        size.ws_col > 0 && size.ws_row > 0 &&
        CellSizeBelievable(size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row)) {
        image.cellWidth = size.ws_xpixel / size.ws_col;
        image.cellHeight = size.ws_ypixel / size.ws_row;
    }
}

bool MarkKittyKeyboardPushed() { return !Terminal.kittyPushed.exchange(true); }

void SetConsolePalette() {
    Terminal.paletteSet = true;
    WriteToTerminal(Terminal.paletteBytes);
}
