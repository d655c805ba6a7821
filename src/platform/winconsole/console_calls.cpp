// console_calls.cpp - the console calls on Windows: to the real console while
// the console backend runs, to the console model otherwise (a headless run).
//
// platform/console.h routes the demo's calls here under Platform... names;
// after it the names below are Windows' own again.
#include "platform/console.h"

#include "platform/core/console_model.h"
#include "platform/winconsole/console.h"

#undef GetStdHandle
#undef SetConsoleTitleA
#undef SetConsoleWindowInfo
#undef SetConsoleScreenBufferSize
#undef SetConsoleCursorInfo
#undef SetConsoleTextAttribute
#undef WriteConsoleA
#undef WriteConsoleOutputA
#undef ReadConsoleOutputA
#undef GetNumberOfConsoleInputEvents
#undef ReadConsoleInputA

HANDLE PlatformGetStdHandle(DWORD which) {
    return RealConsoleInUse() ? GetStdHandle(which) : ModelGetStdHandle(which);
}

BOOL PlatformSetConsoleTitleA(const char* title) {
    return RealConsoleInUse() ? SetConsoleTitleA(title) : ModelSetConsoleTitleA(title);
}

BOOL PlatformSetConsoleWindowInfo(HANDLE output, BOOL absolute, const SMALL_RECT* window) {
    return RealConsoleInUse() ? SetConsoleWindowInfo(output, absolute, window)
                              : ModelSetConsoleWindowInfo(output, absolute, window);
}

BOOL PlatformSetConsoleScreenBufferSize(HANDLE output, COORD size) {
    return RealConsoleInUse() ? SetConsoleScreenBufferSize(output, size) : ModelSetConsoleScreenBufferSize(output, size);
}

BOOL PlatformSetConsoleCursorInfo(HANDLE output, const CONSOLE_CURSOR_INFO* info) {
    return RealConsoleInUse() ? SetConsoleCursorInfo(output, info) : ModelSetConsoleCursorInfo(output, info);
}

BOOL PlatformSetConsoleTextAttribute(HANDLE output, WORD attributes) {
    return RealConsoleInUse() ? SetConsoleTextAttribute(output, attributes)
                              : ModelSetConsoleTextAttribute(output, attributes);
}

// When standard output is a file or a pipe rather than the console, the texts
// go there as they are, as the C library's printf would send them.
BOOL PlatformWriteConsoleA(HANDLE output, const void* text, DWORD length, DWORD* written, void* reserved) {
    if (!RealConsoleInUse()) return ModelWriteConsoleA(output, text, length, written, reserved);
    DWORD mode;
    if (GetConsoleMode(output, &mode)) return WriteConsoleA(output, text, length, written, reserved);
    DWORD count = 0;
    const BOOL ok = WriteFile(output, text, length, &count, nullptr);
    if (written) *written = count;
    return ok;
}

BOOL PlatformWriteConsoleOutputA(HANDLE output, const CHAR_INFO* cells, COORD size, COORD origin, SMALL_RECT* region) {
    return RealConsoleInUse() ? WriteConsoleOutputA(output, cells, size, origin, region)
                              : ModelWriteConsoleOutputA(output, cells, size, origin, region);
}

BOOL PlatformReadConsoleOutputA(HANDLE output, CHAR_INFO* cells, COORD size, COORD origin, SMALL_RECT* region) {
    return RealConsoleInUse() ? ReadConsoleOutputA(output, cells, size, origin, region)
                              : ModelReadConsoleOutputA(output, cells, size, origin, region);
}

BOOL PlatformGetNumberOfConsoleInputEvents(HANDLE input, DWORD* count) {
    if (!RealConsoleInUse()) return ModelGetNumberOfConsoleInputEvents(input, count);
    // Under wine the count stays 0 between polls unless the input handle is
    // waited on; on Windows this returns at once and changes nothing.
    WaitForSingleObject(input, 0);
    return GetNumberOfConsoleInputEvents(input, count);
}

BOOL PlatformReadConsoleInputA(HANDLE input, INPUT_RECORD* records, DWORD length, DWORD* read) {
    return RealConsoleInUse() ? ReadConsoleInputA(input, records, length, read)
                              : ModelReadConsoleInputA(input, records, length, read);
}
