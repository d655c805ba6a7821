// window_keys.h - SDL key events as the console's key records (platform-internal).
//
// Pure functions, tested without a display. A press (and each automatic
// repeat while a key is held) becomes a KEY_EVENT with bKeyDown TRUE, a
// release one with FALSE; wVirtualKeyCode is the Windows virtual-key code of
// the key on a US layout (SDL's key codes follow the layout in use),
// uChar.AsciiChar the character it types (0 for keys that type none) and
// dwControlKeyState the modifier keys held. Keys the console has no code for
// come as virtual key 0xFF, as from the terminal backend.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <SDL.h>

#include "platform/wintypes.h"

// The console's key record of an SDL_KEYDOWN or SDL_KEYUP event; false for
// any other event.
bool ConsoleKeyRecord(const SDL_KeyboardEvent& key, INPUT_RECORD& record);

// ALT+ENTER (either ALT, either ENTER) or F11: the keys that switch full
// screen on and off, which the window keeps to itself.
bool IsFullScreenKey(const SDL_KeyboardEvent& key);
