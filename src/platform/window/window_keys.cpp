// window_keys.cpp - SDL key codes to Windows virtual keys and characters.
#include "platform/window/window_keys.h"
#include "platform/core/key_event.h"

#include <cstring>

namespace {

// Virtual-key codes beyond the few the demo names in wintypes.h.
constexpr WORD VK_CLEAR = 0x0C, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13,
               VK_CAPITAL = 0x14, VK_SNAPSHOT = 0x2C, VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D,
               VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E,
               VK_DIVIDE = 0x6F, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_UNKNOWN_KEY = 0xFF;

// dwControlKeyState bits.
constexpr DWORD RIGHT_ALT_PRESSED = 0x0001, LEFT_ALT_PRESSED = 0x0002, RIGHT_CTRL_PRESSED = 0x0004,
                LEFT_CTRL_PRESSED = 0x0008, SHIFT_PRESSED = 0x0010, NUMLOCK_ON = 0x0020, CAPSLOCK_ON = 0x0080,
                ENHANCED_KEY = 0x0100;

// What KeyOf yields for one SDL key; ConsoleKeyRecord puts `code` in the record and turns
// `enhanced` into the ENHANCED_KEY bit.
struct Key {
    WORD code;
    bool enhanced;  // one of the keys the console marks ENHANCED_KEY (the grey keys, keypad ENTER and /)
};

// The punctuation keys of a US keyboard: unshifted, shifted, virtual key.
struct Punctuation {
    // `plain` is also the lookup key: it is compared with the SDL key code, which for these keys
    // is the unshifted ASCII character.
    char plain, shifted;
    WORD code;
};
// KeyOf and CharacterOf both scan this table, so one entry gives a key its virtual-key code and
// its two characters together.
constexpr Punctuation PUNCTUATION_KEYS[] = {
    {'`', '~', 0xC0}, {'-', '_', 0xBD}, {'=', '+', 0xBB}, {'[', '{', 0xDB}, {']', '}', 0xDD}, {'\\', '|', 0xDC},
    {';', ':', 0xBA}, {'\'', '"', 0xDE}, {',', '<', 0xBC}, {'.', '>', 0xBE}, {'/', '?', 0xBF},
};
// Indexed by the digit itself, so the order starts at 0: SHIFT+2 reads index 2, '@'.
constexpr char SHIFTED_DIGITS[] = ")!@#$%^&*(";

// Contiguous runs of key codes are mapped by arithmetic, then the punctuation table is searched,
// and the switch takes the keys that fit neither.
Key KeyOf(SDL_Keycode sym) {
    // SDL names letters by lower-case ASCII, virtual keys by upper-case: 'c' gives 'A' + 2 = 0x43,
    // whatever SHIFT or CAPS LOCK say.
    if (sym >= SDLK_a && sym <= SDLK_z) return {(WORD)('A' + (sym - SDLK_a)), false};
    if (sym >= SDLK_0 && sym <= SDLK_9) return {(WORD)sym, false};
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return {(WORD)(VK_F1 + (sym - SDLK_F1)), false};
    // SDL's codes for F13 to F24 don't follow on from F12, so they need their own range; F13
    // becomes VK_F1 + 12.
    if (sym >= SDLK_F13 && sym <= SDLK_F24) return {(WORD)(VK_F1 + 12 + (sym - SDLK_F13)), false};
    // SDL places keypad 0 after keypad 9, so only 1 to 9 form a run here and 0 is left to the
    // switch. Keypad 5 gives 0x60 + 1 + 4 = 0x65.
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return {(WORD)(VK_NUMPAD0 + 1 + (sym - SDLK_KP_1)), false};
    for (const Punctuation& p : PUNCTUATION_KEYS)
        if (sym == (SDL_Keycode)(unsigned char)p.plain) return {p.code, false};
    switch (sym) {
        case SDLK_SPACE: return {VK_SPACE, false};
        case SDLK_ESCAPE: return {VK_ESCAPE, false};
        case SDLK_RETURN: return {VK_RETURN, false};
        // Same virtual key as the main ENTER; only the enhanced flag tells the two apart.
        case SDLK_KP_ENTER: return {VK_RETURN, true};
        case SDLK_TAB: return {VK_TAB, false};
        case SDLK_BACKSPACE: return {VK_BACK, false};
        case SDLK_INSERT: return {VK_INSERT, true};
        case SDLK_DELETE: return {VK_DELETE, true};
        case SDLK_HOME: return {VK_HOME, true};
        case SDLK_END: return {VK_END, true};
        case SDLK_PAGEUP: return {VK_PRIOR, true};
        case SDLK_PAGEDOWN: return {VK_NEXT, true};
        case SDLK_LEFT: return {VK_LEFT, true};
        case SDLK_RIGHT: return {VK_RIGHT, true};
        case SDLK_UP: return {VK_UP, true};
        case SDLK_DOWN: return {VK_DOWN, true};
        // Both SHIFT keys give the same code and flag, so the record doesn't say which one it was.
        case SDLK_LSHIFT: case SDLK_RSHIFT: return {VK_SHIFT, false};
        case SDLK_LCTRL: return {VK_CONTROL, false};
        case SDLK_RCTRL: return {VK_CONTROL, true};
        case SDLK_LALT: return {VK_MENU, false};
        case SDLK_RALT: return {VK_MENU, true};
        case SDLK_LGUI: return {VK_LWIN, true};
        case SDLK_RGUI: return {VK_RWIN, true};
        case SDLK_APPLICATION: return {VK_APPS, true};
        case SDLK_PAUSE: return {VK_PAUSE, false};
        case SDLK_CAPSLOCK: return {VK_CAPITAL, false};
        case SDLK_NUMLOCKCLEAR: return {VK_NUMLOCK, true};
        case SDLK_SCROLLLOCK: return {VK_SCROLL, false};
        case SDLK_PRINTSCREEN: return {VK_SNAPSHOT, true};
        case SDLK_KP_0: return {VK_NUMPAD0, false};
        case SDLK_KP_PERIOD: return {VK_DECIMAL, false};
        case SDLK_KP_DIVIDE: return {VK_DIVIDE, true};
        case SDLK_KP_MULTIPLY: return {VK_MULTIPLY, false};
        case SDLK_KP_MINUS: return {VK_SUBTRACT, false};
        case SDLK_KP_PLUS: return {VK_ADD, false};
        case SDLK_CLEAR: return {VK_CLEAR, false};
    }
    // A key without a mapping still yields a record, not a dropped event.
    return {VK_UNKNOWN_KEY, false};
}

// The character the key types with these modifiers, as the console reports
// it: control characters with CTRL, nothing for keys that type none.
char CharacterOf(SDL_Keycode sym, Uint16 mod) {
    const bool shift = (mod & KMOD_SHIFT) != 0, control = (mod & KMOD_CTRL) != 0;
    if (sym >= SDLK_a && sym <= SDLK_z) {
        // CTRL is tested before SHIFT and CAPS LOCK, so CTRL+C is 1 + 2 = 3 in either case.
        if (control) return (char)(1 + (sym - SDLK_a));
        // SHIFT and CAPS LOCK cancel each other: with both on, the letter is lower-case.
        const bool upper = shift != ((mod & KMOD_CAPS) != 0);
        return (char)((upper ? 'A' : 'a') + (sym - SDLK_a));
    }
    // CAPS LOCK plays no part for digits and punctuation; only SHIFT selects the other character.
    if (sym >= SDLK_0 && sym <= SDLK_9) return shift ? SHIFTED_DIGITS[sym - SDLK_0] : (char)sym;
    for (const Punctuation& p : PUNCTUATION_KEYS)
        if (sym == (SDL_Keycode)(unsigned char)p.plain) return shift ? p.shifted : p.plain;
    const bool numbers = (mod & KMOD_NUM) != 0;
    // Without NUM LOCK the keypad digits type nothing, though KeyOf still reports their VK_NUMPAD
    // codes.
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return numbers ? (char)('1' + (sym - SDLK_KP_1)) : 0;
    switch (sym) {
        case SDLK_SPACE: return ' ';
        case SDLK_ESCAPE: return 0x1B;
        case SDLK_RETURN: case SDLK_KP_ENTER: return '\r';
        case SDLK_TAB: return '\t';
        case SDLK_BACKSPACE: return '\b';
        case SDLK_KP_0: return numbers ? '0' : 0;
        case SDLK_KP_PERIOD: return numbers ? '.' : 0;
        case SDLK_KP_DIVIDE: return '/';
        case SDLK_KP_MULTIPLY: return '*';
        case SDLK_KP_MINUS: return '-';
        case SDLK_KP_PLUS: return '+';
    }
    return 0;
}

// Left and right ALT and CTRL keep separate bits, while either SHIFT sets the one SHIFT_PRESSED.
// Right ALT with CAPS LOCK on gives 0x0001 | 0x0080 = 0x0081.
DWORD ControlKeyState(Uint16 mod) {
    DWORD state = 0;
    if (mod & KMOD_RALT) state |= RIGHT_ALT_PRESSED;
    if (mod & KMOD_LALT) state |= LEFT_ALT_PRESSED;
    if (mod & KMOD_RCTRL) state |= RIGHT_CTRL_PRESSED;
    if (mod & KMOD_LCTRL) state |= LEFT_CTRL_PRESSED;
    if (mod & KMOD_SHIFT) state |= SHIFT_PRESSED;
    if (mod & KMOD_NUM) state |= NUMLOCK_ON;
    if (mod & KMOD_CAPS) state |= CAPSLOCK_ON;
    return state;
}

}  // namespace

bool ConsoleKeyRecord(const SDL_KeyboardEvent& key, INPUT_RECORD& record) {
    // `record` is left untouched when the event is not a key event.
    if (key.type != SDL_KEYDOWN && key.type != SDL_KEYUP) return false;
    const Key code = KeyOf(key.keysym.sym);
    // A release carries the character too, worked out from the modifiers held at that moment.
    // Keypad ENTER with NUM LOCK on has '\r' and state 0x0020 | 0x0100 = 0x0120.
    record = KeyEventRecord(code.code, key.type == SDL_KEYDOWN, CharacterOf(key.keysym.sym, key.keysym.mod),
                            ControlKeyState(key.keysym.mod) | (code.enhanced ? ENHANCED_KEY : 0));
    return true;
}

// The event type isn't looked at, so a release matches as well as a press; a caller that toggles
// on a match must tell them apart.
bool IsFullScreenKey(const SDL_KeyboardEvent& key) {
    const SDL_Keycode sym = key.keysym.sym;
    // The lock keys are outside this mask, so F11 still counts with NUM LOCK or CAPS LOCK on.
    if (sym == SDLK_F11) return (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT | KMOD_GUI)) == 0;
    // SHIFT is not excluded here, unlike for F11: ALT+SHIFT+ENTER matches too.
    return (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT) != 0 &&
           (key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) == 0;
}
