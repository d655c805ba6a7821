// console.h - the text console the demo draws on.
//
// An 80 x 50 screen buffer of CHAR_INFO cells with a text cursor and a current
// text attribute. Text written with WriteConsoleA behaves as in an 80-column
// console (TAB to the next stop of 8, wrap at column 80, "\n" scrolls at the
// bottom); WriteConsoleOutputA/ReadConsoleOutputA move blocks of cells; input
// arrives as INPUT_RECORD key events; ReadConsoleInputA never blocks (with
// nothing pending it delivers nothing).
//
// On Windows these are the console's own calls, made on the real console.
// Elsewhere, and in a headless run on Windows too, the platform's console
// model answers them and the backend chosen by PlatformStart shows it (a
// terminal, plain text, a headless renderer).
#pragma once
#include "platform/wintypes.h"

// The size of the screen buffer, in cells.
constexpr int CONSOLE_COLUMNS = 80;
constexpr int CONSOLE_ROWS = 50;

#ifdef _WIN32
// The names pass through the platform (win32/console_calls.cpp), which hands
// each call to Windows unchanged, or to the console model while a headless
// run records the frames. <windows.h> maps its own names the same way.
#define GetStdHandle PlatformGetStdHandle
#define SetConsoleTitleA PlatformSetConsoleTitleA
#define SetConsoleWindowInfo PlatformSetConsoleWindowInfo
#define SetConsoleScreenBufferSize PlatformSetConsoleScreenBufferSize
#define SetConsoleCursorInfo PlatformSetConsoleCursorInfo
#define SetConsoleTextAttribute PlatformSetConsoleTextAttribute
#define WriteConsoleA PlatformWriteConsoleA
#define WriteConsoleOutputA PlatformWriteConsoleOutputA
#define ReadConsoleOutputA PlatformReadConsoleOutputA
#define GetNumberOfConsoleInputEvents PlatformGetNumberOfConsoleInputEvents
#define ReadConsoleInputA PlatformReadConsoleInputA
#endif

HANDLE GetStdHandle(DWORD which);
BOOL SetConsoleTitleA(const char* title);
BOOL SetConsoleWindowInfo(HANDLE output, BOOL absolute, const SMALL_RECT* window);
BOOL SetConsoleScreenBufferSize(HANDLE output, COORD size);
BOOL SetConsoleCursorInfo(HANDLE output, const CONSOLE_CURSOR_INFO* info);
BOOL SetConsoleTextAttribute(HANDLE output, WORD attributes);
BOOL WriteConsoleA(HANDLE output, const void* text, DWORD length, DWORD* written, void* reserved);
BOOL WriteConsoleOutputA(HANDLE output, const CHAR_INFO* cells, COORD size, COORD origin, SMALL_RECT* region);
BOOL ReadConsoleOutputA(HANDLE output, CHAR_INFO* cells, COORD size, COORD origin, SMALL_RECT* region);
BOOL GetNumberOfConsoleInputEvents(HANDLE input, DWORD* count);
BOOL ReadConsoleInputA(HANDLE input, INPUT_RECORD* records, DWORD length, DWORD* read);
