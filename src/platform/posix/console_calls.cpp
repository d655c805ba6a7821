// console_calls.cpp - on POSIX systems the console calls are the console model's.
#include "platform/console.h"

#include "platform/core/console_model.h"

// Each call hands its arguments unchanged to the console model's function of the same name with
// Model in front, and returns that function's result as it is. Nothing is checked, converted or
// stored on the way, so the handling of handles, cells, input events and values returned through
// pointers is decided entirely by the model. A change in behaviour belongs there, while a change
// of parameters has to be made in both places.
HANDLE GetStdHandle(DWORD which) { return ModelGetStdHandle(which); }
BOOL SetConsoleTitleA(const char* title) { return ModelSetConsoleTitleA(title); }
BOOL SetConsoleWindowInfo(HANDLE output, BOOL absolute, const SMALL_RECT* window) {
    return ModelSetConsoleWindowInfo(output, absolute, window);
}
BOOL SetConsoleScreenBufferSize(HANDLE output, COORD size) { return ModelSetConsoleScreenBufferSize(output, size); }
BOOL SetConsoleCursorInfo(HANDLE output, const CONSOLE_CURSOR_INFO* info) {
    return ModelSetConsoleCursorInfo(output, info);
}
BOOL SetConsoleTextAttribute(HANDLE output, WORD attributes) { return ModelSetConsoleTextAttribute(output, attributes); }
BOOL WriteConsoleA(HANDLE output, const void* text, DWORD length, DWORD* written, void* reserved) {
    return ModelWriteConsoleA(output, text, length, written, reserved);
}
BOOL WriteConsoleOutputA(HANDLE output, const CHAR_INFO* cells, COORD size, COORD origin, SMALL_RECT* region) {
    return ModelWriteConsoleOutputA(output, cells, size, origin, region);
}
BOOL ReadConsoleOutputA(HANDLE output, CHAR_INFO* cells, COORD size, COORD origin, SMALL_RECT* region) {
    return ModelReadConsoleOutputA(output, cells, size, origin, region);
}
BOOL GetNumberOfConsoleInputEvents(HANDLE input, DWORD* count) {
    return ModelGetNumberOfConsoleInputEvents(input, count);
}
BOOL ReadConsoleInputA(HANDLE input, INPUT_RECORD* records, DWORD length, DWORD* read) {
    return ModelReadConsoleInputA(input, records, length, read);
}
