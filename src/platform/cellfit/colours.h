// colours.h - colours as a terminal takes them (platform-internal).
//
// A terminal colour is a "colour code" whose meaning depends on the colour
// depth the terminal is driven at:
//   Sixteen   a console colour number 0-15, sent as SGR 30-37/90-97 (40-47/100-107)
//   Indexed   an xterm 256-colour index, 16-255 (0-15 follow the user's theme and are never used)
//   Direct    24-bit RGB, 0xRRGGBB (sent as its 256-colour entry where one is
//             exactly that colour: the same colour in fewer bytes)
// A console cell seen from a distance is one colour: the blend of its
// foreground over its background by the glyph's coverage, as the palette
// file defines it (a quarter for each of the shade steps).
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstdint>

#include "platform/wintypes.h"

enum class ColourDepth : uint8_t { Sixteen, Indexed, Direct };

// A colour not seen (the foreground of a space, the background of a full
// block): whatever is in effect will do.
constexpr uint32_t ANY_COLOUR = 0xFFFFFFFFu;
// The terminal's colour in effect is not known.
constexpr uint32_t UNKNOWN_COLOUR = 0xFFFFFFFEu;

// A channel of packed 0xRRGGBB: shift 16 red, 8 green, 0 blue.
inline int Channel(uint32_t rgb, int shift) { return (int)((rgb >> shift) & 0xFF); }

// Packed 0xRRGGBB of console colour c.
uint32_t ConsoleRgb(int console);

// The code of console colour c: itself, its exact or close cube or grey
// entry, or its RGB.
uint32_t ConsoleColourCode(int console, ColourDepth depth);

// The code nearest to an RGB colour (squared distance per channel). With
// darkOnly (Sixteen only) among console colours 0-7.
uint32_t NearestColourCode(uint32_t rgb, ColourDepth depth, bool darkOnly = false);

// The RGB a code shows (for Sixteen, the console colour's own RGB).
uint32_t ColourCodeRgb(uint32_t code, ColourDepth depth);

// The 256-colour entry (16-255) that is exactly this RGB, or -1.
int ExactIndexedCode(uint32_t rgb);

// Coverage of a code page 437 glyph in quarters of the cell: 0 for blanks,
// 1, 2, 3 for the shades, 4 for the full block; other glyphs by their
// pixels in the 8 x 8 font, rounded to the nearest quarter.
int GlyphQuarters(uint8_t glyph);

// Foreground blended over background by quarters q, per channel
// (F * q + B * (4 - q) + 2) / 4, as the palette file's colours are made.
uint32_t BlendRgb(uint32_t foreground, uint32_t background, int quarters);

// The colour a console cell shows from a distance.
uint32_t CellRgb(uint8_t glyph, WORD attribute);

uint32_t RgbDistance(uint32_t a, uint32_t b);

// The RGB a terminal shows for codes 0-15 of the Sixteen depth, in console
// numbering: the console's own colours (--exact-palette), or the terminal's.
struct TerminalPalette {
    uint32_t rgb[16];
    bool operator==(const TerminalPalette& o) const;
};
TerminalPalette ConsolePalette();
// xterm's default 16 colours, for terminals that do not say theirs.
TerminalPalette XtermPalette();

// A colour in OKLab, where distances are about as far apart as they look.
struct Lab {
    float l, a, b;
};
Lab LabOf(uint32_t rgb);
float LabDistance(const Lab& x, const Lab& y);  // squared

// Foreground over background by share, per channel, rounded.
uint32_t MixRgb(uint32_t foreground, uint32_t background, float share);
