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

// How much of a terminal cell a shade covers in its foreground, as xterm
// draws them with DejaVu Sans Mono (a screenshot's mean): the light shade
// 18.6 %, the dark one 78.8 % (so a light shade in its other form, the dark
// one with the colours swapped, 21.2 %), the medium one 49.4 %. The encoder
// sends whichever form is shorter, so a light shade counts as a fifth and a
// medium one as a half (rather than the console's quarters).
constexpr float LIGHT_SHARE = 0.2f, MEDIUM_SHARE = 0.5f;
// Foreground over background by share, per channel, rounded.
uint32_t MixRgb(uint32_t foreground, uint32_t background, float share);
// The colour a terminal cell shows from a distance, codes of depth (Sixteen:
// in palette): a shade by its share, a half block half and half.
uint32_t TerminalCellRgb(const TerminalCell& cell, ColourDepth depth, const TerminalPalette& palette);

// Chooses how the terminal cells of a row show two colours stacked each
// (their upper and lower halves, RGB): an upper half block in two colours, a
// solid colour, or a light or medium shade blending two; the colours are the
// depth's (24-bit: the colours themselves).
//
// Colours are compared in sRGB, the space the terminal blends a shade's
// pixels in and a screenshot is averaged in. A look's error is its halves'
// squared distances from the two colours plus, weighed in, the distance of
// its colour from a distance from theirs (the cell seen as one, as the eye
// and any averaging see it). Each row is chosen as a whole: among the looks
// close to each cell's colours, the cell on screen, and the looks that keep
// the colours in effect or one of them, the row's looks minimise the sum of
// their errors plus their bytes at a price per byte, the bytes as the
// encoder will send them (colour changes, glyphs, repeats, cursor moves over
// cells left as they are). So a cell takes a look that costs a colour change
// only where that is worth its bytes, and keeps what the terminal shows
// where nothing much closer is to be had.
//
// In 24-bit colour a cell is chosen on its own (Best): exact, but for a
// cheaper one that looks the same.
//
// Answers are remembered per pair of colours (a bounded number), so a
// matcher is for one thread.
class CellMatcher {
public:
    CellMatcher(ColourDepth depth, const TerminalPalette& palette, bool darkBackgrounds);
    // 16 or 256 colours: the looks of a row of width cells whose halves are
    // upper and lower, where the terminal shows shown (null: not known);
    // colours holds the foreground and background in effect before the row,
    // then after it. repeat: the terminal repeats glyphs (REP).
    void Row(const uint32_t* upper, const uint32_t* lower, int width, const TerminalCell* shown, bool repeat,
             uint32_t colours[2], TerminalCell* out);
    // One cell's look. In 24-bit colour hints are cells that would cost
    // fewer bytes (the one on screen, the one to the left), taken where they
    // look the same. At other depths, the look Row chooses for a row of one.
    TerminalCell Best(uint32_t upper, uint32_t lower, const TerminalCell* hints = nullptr, int hintCount = 0);
    // The error of a look of this matcher's depth for the two colours.
    // (24-bit: the halves' squared OKLab distances.)
    float Error(const TerminalCell& cell, uint32_t upper, uint32_t lower);
    ColourDepth Depth() const { return depth_; }
    const TerminalPalette& Palette() const { return palette_; }
    bool DarkBackgrounds() const { return dark_; }
    // The error one byte is worth (0: the closest looks, whatever they cost).
    float BytePrice() const { return bytePrice_; }
    void SetBytePrice(float price) { bytePrice_ = price; }

    struct Rgb {
        float r, g, b;  // 0 to 1
    };

private:
    struct Target;
    struct Mix {  // a solid colour or a blend of two
        uint8_t glyph;  // 219 solid, 176 light, 177 medium
        uint8_t foreground, background;
        Rgb rgb;
    };
    struct Look {
        uint8_t glyph;  // as TerminalCell's, canonical
        uint32_t foreground, background;
        float error;
    };
    static constexpr int CLOSE = 6;  // looks kept per pair of colours
    struct Close {
        int count;
        Look look[CLOSE];
    };
    struct Candidate;
    struct Node;
    float DirectError(const TerminalCell& cell, const Lab& upper, const Lab& lower);
    Lab RgbLab(uint32_t rgb);  // LabOf, remembered
    uint32_t NearestCode(const Rgb& want) const;
    bool Allowed(uint32_t foreground, uint32_t background) const;
    float ErrorOf(const TerminalCell& cell, const Target& t) const;
    const Close& CloseLooks(uint32_t upper, uint32_t lower, const Target& t);
    void NearestMixes(const Rgb& p, int count, int* out) const;

    ColourDepth depth_;
    TerminalPalette palette_;
    bool dark_;
    float bytePrice_;
    uint32_t first_ = 0, last_ = 0;  // the depth's codes
    std::vector<Rgb> codeRgb_;       // by code, 0-255
    uint8_t sgrBytes_[2][256] = {};  // by code: the SGR parameters' length as a foreground, as a background
    static constexpr int NEAREST_STEPS = 64;
    std::vector<uint8_t> nearest_;   // Sixteen: the code nearest to each point of a grid over the colours
    std::vector<Mix> mixes_;         // every solid and blend, as a tree of alternating axes (NearestMixes)
    std::unordered_map<uint64_t, Close> close_;  // by the two colours
    std::vector<uint32_t> labKey_;  // RgbLab's: by a hash of the RGB, the RGB (empty: none)
    std::vector<Lab> labOf_;        // and its Lab
};
