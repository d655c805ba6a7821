// keyboard.cpp - drains the console's input events into the key table.
#include "console/keyboard.h"

#include <cstdlib>

#include "console/frame.h"
#include "platform/console.h"

uint32_t KeyTable[256];

void PollKeyboard() {
    DWORD pending = 0;
    GetNumberOfConsoleInputEvents(ConsoleInput, &pending);
    // ReadConsoleInputA blocks until there is at least one event, so an empty queue must return
    // here to keep the caller running.
    if (pending == 0) return;
    INPUT_RECORD* records = (INPUT_RECORD*)malloc(pending * sizeof(INPUT_RECORD));
    if (!records) return;
    DWORD delivered = 0;
    ReadConsoleInputA(ConsoleInput, records, pending, &delivered);
    if (delivered > pending) delivered = pending;
    for (DWORD i = 0; i < delivered; i++) {
        if (records[i].EventType != KEY_EVENT) continue;
        HideCursor();
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        // Later events overwrite earlier ones: a key pressed and released within one batch ends as
        // 0, and its press goes unseen.
        if (key.wVirtualKeyCode < 256) KeyTable[key.wVirtualKeyCode] = (uint32_t)key.bKeyDown;
    }
    free(records);
}
