// window_keys_test.cpp - the window's keys as console key records, the
// full-screen keys and the default window scale; no display needed.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/window/window_keys.h"
#include "platform/window/window_view.h"

namespace {

// Builds a key event by hand, so SDL need not be initialised. Members not set here stay zero
// through the braces, and the defaults describe a plain press with no modifier held.
SDL_KeyboardEvent Key(SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool down = true, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
    SDL_KeyboardEvent key{};
    key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    key.state = down ? SDL_PRESSED : SDL_RELEASED;
    key.keysym.sym = sym;
    key.keysym.mod = mod;
    key.keysym.scancode = scancode;
    return key;
}

// Each row is converted twice, as a press and as a release. Only bKeyDown may differ between the
// two: a release carries the same key code, character and modifier state as its press.
TEST(WindowKeys, SdlKeysBecomeVirtualKeysCharactersAndModifiers) {
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        WORD code;
        // 0 where the key has no character, as for F12 or the arrows. Ctrl with a letter gives the
        // control code, so Ctrl+C is 3 and Ctrl+Z is 26.
        char ascii;
        // The console's dwControlKeyState bits: right Alt 1, left Alt 2, right Ctrl 4, left Ctrl
        // 8, Shift 0x10, Num Lock 0x20, Caps Lock 0x80, enhanced key 0x100. They add up: the right
        // Alt key itself gives 0x101, enhanced plus right Alt held.
        DWORD state;
    };
    // The key code stays the same whatever the modifiers; only the character follows them. Caps
    // Lock and Shift together cancel out to 'a', and keypad 5 has a character only with Num Lock
    // on.
    const Case cases[] = {
        {SDLK_SPACE, KMOD_NONE, VK_SPACE, ' ', 0},
        {SDLK_ESCAPE, KMOD_NONE, VK_ESCAPE, 0x1B, 0},
        {SDLK_F12, KMOD_NONE, VK_F12, 0, 0},
        {SDLK_F1, KMOD_NONE, VK_F1, 0, 0},
        {SDLK_F13, KMOD_NONE, 0x7C, 0, 0},
        {SDLK_RETURN, KMOD_NONE, VK_RETURN, '\r', 0},
        {SDLK_KP_ENTER, KMOD_NONE, VK_RETURN, '\r', 0x0100},  // enhanced
        {SDLK_TAB, KMOD_NONE, VK_TAB, '\t', 0},
        {SDLK_BACKSPACE, KMOD_NONE, VK_BACK, '\b', 0},
        {SDLK_a, KMOD_NONE, 'A', 'a', 0},
        {SDLK_a, KMOD_LSHIFT, 'A', 'A', 0x0010},
        {SDLK_a, KMOD_CAPS, 'A', 'A', 0x0080},
        {SDLK_a, KMOD_CAPS | KMOD_RSHIFT, 'A', 'a', 0x0090},
        {SDLK_c, KMOD_LCTRL, 'C', 3, 0x0008},
        {SDLK_z, KMOD_RCTRL, 'Z', 26, 0x0004},
        {SDLK_x, KMOD_LALT, 'X', 'x', 0x0002},
        {SDLK_x, KMOD_RALT, 'X', 'x', 0x0001},
        {SDLK_7, KMOD_NONE, '7', '7', 0},
        {SDLK_7, KMOD_LSHIFT, '7', '&', 0x0010},
        {SDLK_SLASH, KMOD_LSHIFT, 0xBF, '?', 0x0010},
        {SDLK_MINUS, KMOD_NONE, 0xBD, '-', 0},
        {SDLK_LEFT, KMOD_NONE, VK_LEFT, 0, 0x0100},
        {SDLK_PAGEDOWN, KMOD_NONE, VK_NEXT, 0, 0x0100},
        {SDLK_KP_5, KMOD_NUM, 0x65, '5', 0x0020},
        {SDLK_KP_5, KMOD_NONE, 0x65, 0, 0},
        {SDLK_KP_PLUS, KMOD_NONE, 0x6B, '+', 0},
        {SDLK_LSHIFT, KMOD_LSHIFT, 0x10, 0, 0x0010},
        {SDLK_RALT, KMOD_RALT, 0x12, 0, 0x0101},
        {SDLK_VOLUMEUP, KMOD_NONE, 0xFF, 0, 0},  // no console code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("SDL key ") + SDL_GetKeyName(c.sym) + " mod " + std::to_string(c.mod));
        for (bool down : {true, false}) {
            INPUT_RECORD record;
            // An assertion, not an expectation: the record starts uninitialised, so its fields
            // mean something only once the conversion has returned true.
            ASSERT_TRUE(ConsoleKeyRecord(Key(c.sym, c.mod, down), record));
            EXPECT_EQ(record.EventType, KEY_EVENT);
            const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
            EXPECT_EQ(k.bKeyDown, down ? TRUE : FALSE);
            EXPECT_EQ(k.wRepeatCount, 1);
            EXPECT_EQ(k.wVirtualKeyCode, c.code);
            EXPECT_EQ(k.uChar.AsciiChar, c.ascii);
            EXPECT_EQ(k.dwControlKeyState, c.state);
        }
    }
    SDL_KeyboardEvent other = Key(SDLK_a);
    // The key symbol is still a valid one, so it is the event type alone that makes the conversion
    // refuse.
    other.type = SDL_TEXTINPUT;
    INPUT_RECORD record;
    EXPECT_FALSE(ConsoleKeyRecord(other, record));
}

// Either Alt key counts, and the lock keys are ignored: Num Lock or Caps Lock left on must not
// disable the switch. Ctrl added to Alt+Enter, or Shift added to F11, makes it a different key.
TEST(WindowKeys, AltEnterAndF11SwitchFullScreen) {
    EXPECT_TRUE(IsFullScreenKey(Key(SDLK_RETURN, KMOD_LALT)));
    EXPECT_TRUE(IsFullScreenKey(Key(SDLK_RETURN, KMOD_RALT | KMOD_NUM)));
    EXPECT_TRUE(IsFullScreenKey(Key(SDLK_KP_ENTER, KMOD_LALT)));
    EXPECT_TRUE(IsFullScreenKey(Key(SDLK_F11)));
    EXPECT_TRUE(IsFullScreenKey(Key(SDLK_F11, KMOD_CAPS)));
    EXPECT_FALSE(IsFullScreenKey(Key(SDLK_RETURN)));
    EXPECT_FALSE(IsFullScreenKey(Key(SDLK_RETURN, KMOD_LALT | KMOD_LCTRL)));
    EXPECT_FALSE(IsFullScreenKey(Key(SDLK_SPACE, KMOD_LALT)));
    EXPECT_FALSE(IsFullScreenKey(Key(SDLK_F11, KMOD_LSHIFT)));
    EXPECT_FALSE(IsFullScreenKey(Key(SDLK_F12)));
}

TEST(WindowView, DefaultScaleIsTheLargestThatFitsEightyPercentOfTheScreen) {
    struct Case {
        int width, height, scale;
    };
    // The picture is 640 x 400 at scale 1. 80 % of 1600 x 1000 is exactly 1280 x 800, which gives
    // scale 2; one pixel less in width leaves 1279.2 and drops it to 1. The result never falls
    // below 1, even for 640 x 400 or a screen size of 0 x 0.
    for (const Case c : {Case{1024, 768, 1}, Case{1600, 1000, 2}, Case{1599, 1000, 1}, Case{1920, 1080, 2},
                         Case{2560, 1440, 2}, Case{3840, 2160, 4}, Case{640, 400, 1}, Case{0, 0, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(DefaultWindowScale(c.width, c.height), c.scale);
    }
}

TEST(WindowView, ThePictureIsEnlargedOrReducedByWholeStepsAndCentred) {
    struct Case {
        int width, height;
        PicturePlace place;
    };
    // Reductions keep both sides whole. For 300 x 200 a third would fit, but 640 does not divide
    // by 3, so a quarter is used: 160 x 100. The smallest is 8 x 5, an eightieth. Odd margins are
    // halved toward zero: (1919 - 1280) / 2 is 319, and in a 1 x 1 window (1 - 8) / 2 is -3, so
    // the picture overhangs the window.
    for (const Case c : {Case{640, 400, {0, 0, 640, 400}}, Case{1280, 800, {0, 0, 1280, 800}},
                         Case{1600, 1000, {160, 100, 1280, 800}}, Case{1919, 1080, {319, 140, 1280, 800}},
                         Case{639, 400, {159, 100, 320, 200}}, Case{300, 200, {70, 50, 160, 100}},
                         Case{100, 100, {10, 25, 80, 50}}, Case{1, 1, {-3, -2, 8, 5}}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const PicturePlace place = PlacePicture(c.width, c.height);
        // Compared as vectors so that a failure prints all four numbers of both places.
        EXPECT_EQ(std::vector<int>({place.x, place.y, place.width, place.height}),
                  std::vector<int>({c.place.x, c.place.y, c.place.width, c.place.height}));
    }
}

TEST(WindowView, AScaleTooLargeForTheScreenBecomesTheLargestThatFits) {
    struct Case {
        int scale, width, height, fitting;
    };
    // The limit here is the whole screen, not 80 % of it: scale 3 is 1920 x 1200 and is kept on a
    // screen of just that size, but on 1920 x 1080 it is too tall and becomes 2. On 100 x 100
    // nothing fits, and the answer is still 1.
    for (const Case c : {Case{3, 1920, 1080, 2}, Case{4, 1920, 1080, 2}, Case{2, 1920, 1080, 2}, Case{3, 1920, 1200, 3},
                         Case{2, 1279, 1080, 1}, Case{8, 100, 100, 1}}) {
        SCOPED_TRACE(std::to_string(c.scale) + " on " + std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(FittingWindowScale(c.scale, c.width, c.height), c.fitting);
    }
}

}  // namespace
