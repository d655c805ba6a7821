// console.cpp - the virtual 80 x 50 console (a first, plain-text-only version).
#include "platform/console.h"

#include <cstdio>
#include <cstring>

// Text and cell blocks take separate paths: WriteConsoleA sends bytes straight to standard output,
// while WriteConsoleOutputA stores cells in Screen, from which ReadConsoleOutputA copies them
// back. Input calls report no events.
static CHAR_INFO Screen[50][80];
static WORD TextAttribute = 7;

// The selector itself becomes the handle; no call here inspects it.
HANDLE GetStdHandle(DWORD which) { return (HANDLE)(uintptr_t)which; }
BOOL SetConsoleTitleA(const char*) { return TRUE; }
BOOL SetConsoleWindowInfo(HANDLE, BOOL, const SMALL_RECT*) { return TRUE; }
BOOL SetConsoleScreenBufferSize(HANDLE, COORD) { return TRUE; }
BOOL SetConsoleCursorInfo(HANDLE, const CONSOLE_CURSOR_INFO*) { return TRUE; }
BOOL SetConsoleTextAttribute(HANDLE, WORD attributes) {
    TextAttribute = attributes;
    return TRUE;
}

BOOL WriteConsoleA(HANDLE, const void* text, DWORD length, DWORD* written, void*) {
    fwrite(text, 1, length, stdout);
    // Shows text at once, even without a newline.
    fflush(stdout);
    if (written) *written = length;
    return TRUE;
}

BOOL WriteConsoleOutputA(HANDLE, const CHAR_INFO* cells, COORD size, COORD origin, SMALL_RECT* region) {
    // Edges are inclusive, and origin matches the region's top-left corner: with size.X 80, origin
    // (0,0), Left 10 and Top 5, Screen[6][12] takes cells[82].
    for (int y = region->Top; y <= region->Bottom; y++)
        for (int x = region->Left; x <= region->Right; x++)
            Screen[y][x] = cells[(origin.Y + y - region->Top) * size.X + origin.X + x - region->Left];
    return TRUE;
}

BOOL ReadConsoleOutputA(HANDLE, CHAR_INFO* cells, COORD size, COORD origin, SMALL_RECT* region) {
    // Cells not yet written read as zero.
    for (int y = region->Top; y <= region->Bottom; y++)
        for (int x = region->Left; x <= region->Right; x++)
            cells[(origin.Y + y - region->Top) * size.X + origin.X + x - region->Left] = Screen[y][x];
    return TRUE;
}

BOOL GetNumberOfConsoleInputEvents(HANDLE, DWORD* count) {
    *count = 0;
    return TRUE;
}

BOOL ReadConsoleInputA(HANDLE, INPUT_RECORD*, DWORD, DWORD* read) {
    *read = 0;
    // Success with zero events, records untouched.
    return TRUE;
}
