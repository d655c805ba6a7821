// key_event.cpp - console key events (key_event.h).
#include "platform/core/key_event.h"

// Builds key records from a zeroed INPUT_RECORD, so fields not set here, such as the scan code,
// stay 0; KeyAscii supplies the character for the header's two-argument overload.
INPUT_RECORD KeyEventRecord(WORD virtualKey, bool down, char ascii, DWORD modifiers) {
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    key.bKeyDown = down ? TRUE : FALSE;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = virtualKey;
    key.uChar.AsciiChar = ascii;
    key.dwControlKeyState = modifiers;
    return record;
}

// Takes no up or down state, so through that overload a key's release carries the same character
// as its press.
char KeyAscii(WORD virtualKey) {
    switch (virtualKey) {
        case VK_SPACE: return ' ';
        case VK_ESCAPE: return 27;
        default: return 0;
    }
}
