// console.cpp - the Windows console backend: the demo draws on the real console.
//
// While it runs, the console calls go to Windows unchanged (console_calls.cpp):
// the demo sets the title, the window and buffer size, writes its frames with
// WriteConsoleOutputA and reads the keys from the console's input events
// itself. The start prepares the console for 80 x 50 cells, and nothing of it
// is restored at the end, as the demo restores no console state:
//  - code page 437, whose glyphs the cells are;
//  - a small, square font (8 x 8), so that 50 rows fit on the screen;
//  - a screen buffer of at least 80 x 50, so that the demo's own call for an
//    80 x 50 window can succeed (a window never reaches past its buffer).
// The clock is the performance counter in milliseconds; Sleep is Windows' own
// at a timer period of 1 ms. "pause" is the command interpreter's.
#include "platform/winconsole/console.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "platform/core/backend.h"
#include "platform/core/system_calls.h"

namespace {

bool TimerPeriodSet = false;

void UseSmallSquareFont(HANDLE output) {
    CONSOLE_FONT_INFOEX font = {};
    font.cbSize = sizeof font;
    font.dwFontSize.X = 8;
    font.dwFontSize.Y = 8;
    font.FontFamily = FF_DONTCARE;
    font.FontWeight = FW_NORMAL;
    wcscpy(font.FaceName, L"Terminal");  // the raster font, which has every code page 437 glyph
    SetCurrentConsoleFontEx(output, FALSE, &font);
}

void MakeRoomForTheWindow(HANDLE output) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output, &info)) return;
    COORD size = info.dwSize;
    if (size.X >= 80 && size.Y >= 50) return;
    if (size.X < 80) size.X = 80;
    if (size.Y < 50) size.Y = 50;
    SetConsoleScreenBufferSize(output, size);
}

void ConsoleStop() {
    if (TimerPeriodSet) timeEndPeriod(1);
    TimerPeriodSet = false;
}

void ConsolePause() {
    fflush(nullptr);
    system("pause");
}

const PlatformBackend WindowsConsoleBackend = {
    "Windows console",
    ConsoleStop,
    MonotonicTickCount,
    MonotonicSleep,
    nullptr,  // readInput: the demo reads the console's own input events
    nullptr,  // waitForKey: "pause" is the command interpreter's
    nullptr,  // textWritten, cellsWritten, consoleChanged: the console shows them
    nullptr,
    nullptr,
    nullptr,  // noteIteration
    ConsolePause,
};

}  // namespace

bool RealConsoleInUse() { return ActiveBackend == &WindowsConsoleBackend; }

namespace {

const PlatformBackend* StartWindowsConsoleBackend(const PlatformOptions&) {
    TimerPeriodSet = timeBeginPeriod(1) == TIMERR_NOERROR;
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    SetConsoleOutputCP(437);
    UseSmallSquareFont(output);
    MakeRoomForTheWindow(output);
    return &WindowsConsoleBackend;
}

bool AlwaysHere(const PlatformOptions&) { return true; }

}  // namespace

// The demo's own console: what runs unless a headless rendering is asked for.
extern const BackendBootstrap WindowsConsoleBootstrap = {BackendKind::Console, AlwaysHere, StartWindowsConsoleBackend};
