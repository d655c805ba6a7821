// key_event.h - the one way the backends make a console key event
// (platform-internal).
//
// Every backend hands the program its keys as the Windows console does:
// INPUT_RECORDs of KEY_EVENT, one key a record, repeat count 1.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include "platform/wintypes.h"

// A key going down (or up) with its virtual-key code; `ascii` is the
// character the key types, or 0 (KeyAscii gives it for the keys the demo
// reads), and `modifiers` the dwControlKeyState bits.
INPUT_RECORD KeyEventRecord(WORD virtualKey, bool down, char ascii, DWORD modifiers = 0);

// The character SPACE and ESC type; 0 for any other key.
char KeyAscii(WORD virtualKey);

// KeyEventRecord with the key's own character (KeyAscii).
inline INPUT_RECORD KeyEventRecord(WORD virtualKey, bool down) {
    return KeyEventRecord(virtualKey, down, KeyAscii(virtualKey));
}
