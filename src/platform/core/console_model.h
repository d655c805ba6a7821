// console_model.h - the console's state as the backends see it (platform-internal).
//
// console.cpp owns one ConsoleModel: the 80 x 50 screen buffer, the text
// cursor, the current text attribute, the title and the cursor visibility.
// The console calls change it and tell the active backend; backends (and
// tests) read it here. Only the program's one thread touches it.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <string>

#include "platform/console.h"
#include "platform/wintypes.h"

struct ConsoleModel {
    CHAR_INFO cells[CONSOLE_ROWS][CONSOLE_COLUMNS];  // glyph byte in the low byte, high byte 0
    COORD cursor;             // where the next text byte goes; always inside the buffer
    WORD attribute;           // attribute of text written with WriteConsoleA
    bool cursorVisible;
    DWORD cursorSize;
    std::string title;
};

const ConsoleModel& CurrentConsole();

// Back to a fresh console: spaces in grey on black, cursor at the top-left
// and visible, attribute 7, no title, no pending input.
void ResetConsole();

// The console calls of platform/console.h, answered by the model.
HANDLE ModelGetStdHandle(DWORD which);
BOOL ModelSetConsoleTitleA(const char* title);
BOOL ModelSetConsoleWindowInfo(HANDLE output, BOOL absolute, const SMALL_RECT* window);
BOOL ModelSetConsoleScreenBufferSize(HANDLE output, COORD size);
BOOL ModelSetConsoleCursorInfo(HANDLE output, const CONSOLE_CURSOR_INFO* info);
BOOL ModelSetConsoleTextAttribute(HANDLE output, WORD attributes);
BOOL ModelWriteConsoleA(HANDLE output, const void* text, DWORD length, DWORD* written, void* reserved);
BOOL ModelWriteConsoleOutputA(HANDLE output, const CHAR_INFO* cells, COORD size, COORD origin, SMALL_RECT* region);
BOOL ModelReadConsoleOutputA(HANDLE output, CHAR_INFO* cells, COORD size, COORD origin, SMALL_RECT* region);
BOOL ModelGetNumberOfConsoleInputEvents(HANDLE input, DWORD* count);
BOOL ModelReadConsoleInputA(HANDLE input, INPUT_RECORD* records, DWORD length, DWORD* read);

// Handles of the three standard streams (what ModelGetStdHandle returns).
HANDLE ConsoleInputHandle();
HANDLE ConsoleOutputHandle();
HANDLE ConsoleErrorHandle();
