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
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/wintypes.h"

enum class ColourDepth : uint8_t { Sixteen, Indexed, Direct };

struct TerminalCell;

// A colour not seen (the foreground of a space, the background of a full
// block): whatever is in effect will do.
constexpr uint32_t ANY_COLOUR = 0xFFFFFFFFu;
// The terminal's colour in effect is not known.
constexpr uint32_t UNKNOWN_COLOUR = 0xFFFFFFFEu;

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

// Appends the SGR parameters of a colour (no "ESC [" or "m").
void AppendSgrColour(std::string& out, uint32_t code, bool background, ColourDepth depth);
// Their length in bytes.
int SgrColourBytes(uint32_t code, bool background, ColourDepth depth);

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

// Chooses how one terminal cell shows two colours stacked (its upper and
// lower halves, RGB): an upper half block in two colours, a solid colour, or
// a shade glyph whose blend of two colours, seen from a distance, comes
// closest to both; the colours are the depth's (24-bit: the colours
// themselves), compared in OKLab. Answers are remembered per colour (a bounded
// number), so a matcher is for one thread.
class CellMatcher {
public:
    CellMatcher(ColourDepth depth, const TerminalPalette& palette, bool darkBackgrounds);
    // hints: cells that would cost fewer bytes (the one on screen, the one
    // to the left), taken where they look nearly as close. In 24-bit colour
    // each half may also take a colour of hints[left] (the cell drawn before
    // this one, whose colours are in effect) that looks the same.
    TerminalCell Best(uint32_t upper, uint32_t lower, const TerminalCell* hints = nullptr, int hintCount = 0,
                      int left = -1);
    // How far a cell of this matcher's depth is from the two colours.
    float Error(const TerminalCell& cell, const Lab& upper, const Lab& lower);
    ColourDepth Depth() const { return depth_; }
    const TerminalPalette& Palette() const { return palette_; }
    bool DarkBackgrounds() const { return dark_; }

private:
    struct Mix {
        uint8_t glyph;  // 219 solid, 176 light, 177 medium
        uint32_t foreground, background;
        Lab lab;
    };
    uint32_t Nearest(uint32_t rgb, bool darkOnly);
    Lab RgbLab(uint32_t rgb);  // LabOf, remembered
    const Mix& NearestMix(uint32_t rgb);
    uint32_t CodeRgb(uint32_t code) const;

    ColourDepth depth_;
    TerminalPalette palette_;
    bool dark_;
    std::vector<Lab> codeLab_;          // by code, 0-255
    std::unordered_map<uint32_t, uint16_t> nearest_[2];  // by RGB: the nearest code (any, dark only)
    std::unordered_map<uint32_t, Mix> mixOf_;            // by RGB: the nearest blend
    std::vector<Mix> mixes_;                             // the Sixteen depth's blends
    std::vector<uint32_t> labKey_;                       // RgbLab's: by a hash of the RGB, the RGB (empty: none)
    std::vector<Lab> labOf_;                             // and its Lab
};
