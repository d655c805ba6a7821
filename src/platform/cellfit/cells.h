// cells.h - a terminal cell: its glyph and colours, the forms that look
// the same, and its colour from a distance (platform-internal).
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstdint>

#include "platform/cellfit/colours.h"
#include "platform/cellfit/glyphs.h"

// One terminal cell in its canonical form: a solid colour is glyph 219 in
// its foreground with background ANY_COLOUR; a light and a dark shade are
// written as the light one, a medium shade with the lower code in front, a
// lower half block as the upper one, a right half block as the left one, a
// quadrant's complement as the quadrant.
// Equal cells look equal.
struct TerminalCell {
    uint16_t glyph = 0;
    uint32_t foreground = UNKNOWN_COLOUR, background = UNKNOWN_COLOUR;
    bool operator==(const TerminalCell& o) const {
        return glyph == o.glyph && foreground == o.foreground && background == o.background;
    }
};

// Forms of a cell that look the same. With literal, shaded cells keep their
// glyph; with darkBackgrounds (a terminal without bright backgrounds, in 16
// colours) only forms with a background 0-7 count; an upper half block much
// lighter than its lower half is no lower half block (cells.cpp). At most 2.
struct TerminalForms {
    int count = 0;
    TerminalCell form[2];
};
TerminalForms FormsOf(const TerminalCell& cell, bool literal, bool darkBackgrounds, ColourDepth depth);

// The canonical cell of glyph g in foreground f over background b (colour codes).
TerminalCell CanonicalCell(uint16_t glyph, uint32_t foreground, uint32_t background, bool literal);

// The colour a terminal cell shows from a distance, codes of depth (Sixteen:
// in palette): a shade by its share, a half block half and half.
uint32_t TerminalCellRgb(const TerminalCell& cell, ColourDepth depth, const TerminalPalette& palette);
