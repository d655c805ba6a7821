// console_check.cpp - tries the platform console by hand, the way the demo uses it.
//
// Prints the red loading band and the green ready prompt through the console
// calls, waits for SPACE, scrolls the text away, hides the cursor and shows
// moving coloured shade cells until ESC. Handy for looking at a terminal
// (tmux, small windows, Ctrl-C, SIGTERM) without the demo's data files.
//
//   console_check [--plain] [--frames N] [--fail] [--keys]
//
// --plain uses the plain-text backend; --frames N ends after N frames
// instead of on ESC; --fail reports a file problem, runs "pause" and exits
// with 1, like a start-up failure; --keys prints every key event (code,
// down or up, the poll it came in) until ESC instead of showing frames.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "platform/file_problem.h"

static HANDLE Output, Input;
static bool KeyDown[256];

static void Print(const char* text) { WriteConsoleA(Output, text, (DWORD)strlen(text), nullptr, nullptr); }

static bool ShowKeys = false;
static int PollCount = 0;

static void Poll() {
    PollCount++;
    DWORD pending = 0;
    GetNumberOfConsoleInputEvents(Input, &pending);
    if (pending == 0) return;
    INPUT_RECORD records[64];
    DWORD read = 0;
    ReadConsoleInputA(Input, records, pending < 64 ? pending : 64, &read);
    for (DWORD i = 0; i < read; i++) {
        if (records[i].EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        if (key.wVirtualKeyCode < 256) KeyDown[key.wVirtualKeyCode] = key.bKeyDown != FALSE;
        if (ShowKeys) {
            char line[80];
            snprintf(line, sizeof line, "poll %d: key 0x%02X %s char 0x%02X\n", PollCount, key.wVirtualKeyCode,
                     key.bKeyDown ? "down" : "up", (unsigned)(uint8_t)key.uChar.AsciiChar);
            Print(line);
        }
    }
}

int main(int argc, char** argv) {
    PlatformOptions options;
    int frames = -1;
    bool fail = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--plain") == 0) options.backend = BackendKind::PlainText;
        else if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = atoi(argv[++i]);
        else if (strcmp(argv[i], "--fail") == 0) fail = true;
        else if (strcmp(argv[i], "--keys") == 0) ShowKeys = true;
        else {
            fprintf(stderr, "usage: console_check [--plain] [--frames N] [--fail] [--keys]\n");
            return 2;
        }
    }
    options.mute = true;
    if (!PlatformStart(options)) return 1;
    Output = GetStdHandle(STD_OUTPUT_HANDLE);
    Input = GetStdHandle(STD_INPUT_HANDLE);

    SetConsoleTextAttribute(Output, 0x4F);
    std::string band = "VORPALINE is loading...";
    band.resize(80, ' ');
    Print(band.c_str());
    SetConsoleTextAttribute(Output, 7);
    Print("Setting up console graphics system... ");
    SetConsoleTitleA("Vorpaline");
    if (fail) {
        SetConsoleTextAttribute(Output, 12);
        Print("Failed\n");
        SetConsoleTextAttribute(Output, 7);
        ReportFileProblem("data/default.pal", "cannot be opened");
        RunPauseCommand();
        PlatformStop();
        return 1;
    }
    SetConsoleTextAttribute(Output, 2);
    Print("OK!\n");
    SetConsoleTextAttribute(Output, 0x2F);
    Print("VORPALINE is ready to go...\t\t\t\t\t\t\t"
          "Press ALT+ENTER for full-screen mode, ESC to exit, SPACE to skip and F12 to\t"
          "take a screenshot. Press SPACE now to start the demo...\t\t\t\t");
    SetConsoleTextAttribute(Output, 7);

    const DWORD waitStart = GetTickCount();
    while (!KeyDown[VK_SPACE] && GetTickCount() - waitStart < (frames < 0 ? 600000u : 0u)) {
        Poll();
        Sleep(10);
    }
    for (int i = 0; i < 50; i++) Print("\n");
    if (ShowKeys) {
        Print("Press keys; ESC ends.\n");
        KeyDown[VK_ESCAPE] = false;
        while (!KeyDown[VK_ESCAPE]) {
            Poll();
            Sleep(10);
        }
        PlatformStop();
        return 0;
    }
    const CONSOLE_CURSOR_INFO hidden = {1, FALSE};
    SetConsoleCursorInfo(Output, &hidden);

    static CHAR_INFO frame[50][80];
    SMALL_RECT region = {0, 0, 79, 49};
    DWORD last = GetTickCount(), windowStart = last;
    int count = 0;
    for (int n = 0; frames < 0 || n < frames; n++) {
        Sleep(1);
        const DWORD now = GetTickCount();
        const double t = now / 1000.0;
        for (int y = 0; y < 50; y++)
            for (int x = 0; x < 80; x++) {
                const double v = sin(x / 7.0 + t) + sin(y / 5.0 - t * 1.3) + sin((x + y) / 11.0 + t * 0.7);
                const int level = (int)((v + 3) * 10.66) % 64;
                frame[y][x].Char.UnicodeChar = (WCHAR)(level % 4 == 3 ? 219 : 176 + level % 4);
                frame[y][x].Attributes = (WORD)((level / 4) | (((level / 4 + 1) % 16) << 4));
            }
        WriteConsoleOutputA(Output, &frame[0][0], COORD{80, 50}, COORD{0, 0}, &region);
        count++;
        if (now - windowStart >= 1000) {
            char title[64];
            snprintf(title, sizeof title, "Vorpaline - %d FPS", count);
            SetConsoleTitleA(title);
            windowStart = now, count = 0;
        }
        last = now;
        Poll();
        if (KeyDown[VK_ESCAPE]) break;
    }
    (void)last;
    SetConsoleTextAttribute(Output, 2);
    Print("Shutting down FMOD... OK!\n");
    PlatformStop();
    return 0;
}
