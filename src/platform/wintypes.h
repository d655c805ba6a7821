// wintypes.h - the console's data layouts and constants, as the demo code uses them.
//
// The demo was designed against a Windows text console. On Windows these are
// Windows' own, from <windows.h>. Elsewhere they are the few types the demo
// relies on, with the same sizes and field layouts, so that the code above
// the platform layer reads the same on every system.
#pragma once
#include <cstdint>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else

typedef int BOOL;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int16_t SHORT;
typedef char CHAR;
typedef uint16_t WCHAR;
typedef void* HANDLE;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

struct COORD {
    SHORT X;
    SHORT Y;
};

struct SMALL_RECT {
    SHORT Left;
    SHORT Top;
    SHORT Right;
    SHORT Bottom;
};

// One console cell: a 16-bit character field (only its low byte, the code
// page 437 glyph, is used) and the attribute word (bits 0-3 foreground,
// bits 4-7 background; blue is bit 0, green bit 1, red bit 2, intensity bit 3).
struct CHAR_INFO {
    union {
        WCHAR UnicodeChar;
        CHAR AsciiChar;
    } Char;
    WORD Attributes;
};
static_assert(sizeof(CHAR_INFO) == 4, "CHAR_INFO is two 16-bit words");

struct CONSOLE_CURSOR_INFO {
    DWORD dwSize;
    BOOL bVisible;
};

struct KEY_EVENT_RECORD {
    BOOL bKeyDown;
    WORD wRepeatCount;
    WORD wVirtualKeyCode;
    WORD wVirtualScanCode;
    union {
        WCHAR UnicodeChar;
        CHAR AsciiChar;
    } uChar;
    DWORD dwControlKeyState;
};

enum : WORD {
    KEY_EVENT = 0x0001,
    MOUSE_EVENT = 0x0002,
    WINDOW_BUFFER_SIZE_EVENT = 0x0004,
    MENU_EVENT = 0x0008,
    FOCUS_EVENT = 0x0010,
};

struct INPUT_RECORD {
    WORD EventType;
    union {
        KEY_EVENT_RECORD KeyEvent;
        uint8_t raw[16];
    } Event;
};
static_assert(sizeof(INPUT_RECORD) == 20, "INPUT_RECORD is 20 bytes");

constexpr DWORD STD_INPUT_HANDLE = (DWORD)-10;
constexpr DWORD STD_OUTPUT_HANDLE = (DWORD)-11;
constexpr DWORD STD_ERROR_HANDLE = (DWORD)-12;

// Virtual-key codes.
enum : WORD {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_F1 = 0x70,
    VK_F12 = 0x7B,
};
#endif
