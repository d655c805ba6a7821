// reference_colours.h - the colours the tests hold the program's output to.
#pragma once
#include <cstdint>

// Written from their published definitions, not taken from the code under
// test, so that a wrong entry in the code's tables shows as a difference.

// The RGB of xterm's 256-colour entries 16-255 as xterm's 256colres.pl
// defines them: entry 16 + 36 r + 6 g + b of the 6 x 6 x 6 cube has levels
// 0 for a step of 0 and 55 + 40 x step otherwise; entry 232 + k of the grey
// ramp is 8 + 10 k on all three channels. (SGR 38;5;n and 48;5;n select
// them, ECMA-48 / ISO 8613-6.)
inline uint32_t XtermRgb(int index) {
    if (index >= 232) {
        const uint32_t v = (uint32_t)(8 + 10 * (index - 232));
        return v << 16 | v << 8 | v;
    }
    auto level = [](int step) { return (uint32_t)(step == 0 ? 0 : 55 + 40 * step); };
    const int i = index - 16;
    return level(i / 36) << 16 | level(i / 6 % 6) << 8 | level(i % 6);
}

// The console's 16 colours as the console documents them: black, the dark
// colours at 0x80 (light grey at 0xC0), the bright ones at 0xFF. Index =
// console colour number: bit 0 blue, bit 1 green, bit 2 red, bit 3 intensity.
inline uint32_t ConsolePacked(int console) {
    static const uint32_t CONSOLE_RGB[16] = {
        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
        0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
    };
    return CONSOLE_RGB[console & 15];
}

// SGR colour numbers 0-7 are black, red, green, yellow, blue, magenta, cyan,
// white: red and blue swapped against the console's numbering. The swap is
// its own inverse, so one table maps either way.
inline int ConsoleOfAnsi(int ansi) {
    static const int SWAPPED[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return (ansi & 8) | SWAPPED[ansi & 7];
}

// The xterm entries nearest to the 16 console colours (from the cube and
// grey levels above): black, the 0x80 colours at the cube's 135 level, light
// grey 250, grey 244 exactly, the bright colours the cube's corners.
inline constexpr int CONSOLE_XTERM_INDEX[16] = {16, 18, 28, 30, 88, 90, 100, 250, 244, 21, 46, 51, 196, 201, 226, 231};
