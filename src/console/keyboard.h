// keyboard.h - the key table, filled by draining the console's input events.
#pragma once
#include <cstdint>
#include "platform/wintypes.h"

// Non-zero while the key with that virtual-key code is down.
extern uint32_t KeyTable[256];

void PollKeyboard();
