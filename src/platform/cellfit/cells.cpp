// cells.cpp - canonical cells, their forms and their colours from a distance.
#include "platform/cellfit/cells.h"

#include "platform/cellfit/geometry.h"

TerminalCell CanonicalCell(uint16_t glyph, uint32_t foreground, uint32_t background, bool literal) {
    if (IsBlank(glyph)) return {FULL_BLOCK, background, ANY_COLOUR};
    if (glyph == FULL_BLOCK || foreground == background) return {FULL_BLOCK, foreground, ANY_COLOUR};
    if (literal) return {glyph, foreground, background};
    switch (glyph) {
        case DARK_SHADE: return {LIGHT_SHADE, background, foreground};
        case MEDIUM_SHADE: return foreground < background ? TerminalCell{MEDIUM_SHADE, foreground, background}
                                                   : TerminalCell{MEDIUM_SHADE, background, foreground};
        case LOWER_HALF: return {UPPER_HALF, background, foreground};
        case RIGHT_HALF: return {LEFT_HALF, background, foreground};
    }
    if (glyph > QUADRANT_DIAGONAL && glyph < LOWER_EIGHTHS) return {(uint16_t)(glyph - QUADRANT_GLYPHS / 2), background, foreground};
    return {glyph, foreground, background};
}

// Some terminals (xterm with an outline font, in cells of an odd height)
// draw the lower half block a pixel short: its last row shows the
// background, the upper half's colour. Where that is much the lighter, the
// line shows (below a dark half, a lit line), and the upper half block,
// which has no such row, is the only form.
static bool LowerHalfLineShows(uint32_t upper, uint32_t lower, ColourDepth depth) {
    auto luma = [depth](uint32_t code) {
        const uint32_t rgb = ColourCodeRgb(code, depth);
        return (int)(2 * ((rgb >> 16) & 0xFF) + 5 * ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 8;
    };
    return luma(upper) > luma(lower) + 64;
}

TerminalForms FormsOf(const TerminalCell& cell, bool literal, bool darkBackgrounds, ColourDepth depth) {
    TerminalForms all;
    auto add = [&all](uint16_t glyph, uint32_t foreground, uint32_t background) {
        all.form[all.count++] = {glyph, foreground, background};
    };
    const uint32_t f = cell.foreground, b = cell.background;
    // Every form sets each colour it shows: some terminals draw the full and
    // lower half blocks a pixel short of the cell, and whatever background
    // the cell had would show below them. So a solid cell in a full block
    // has its background set too.
    if (b == ANY_COLOUR) {
        add(SPACE, ANY_COLOUR, f);
        // Without bright backgrounds a bright full block goes over its dark counterpart.
        add(FULL_BLOCK, f, darkBackgrounds && f >= 8 && f < 16 ? f & 7 : f);
    } else if (literal) {
        add(cell.glyph, f, b);
    } else {
        switch (cell.glyph) {
            case LIGHT_SHADE: add(LIGHT_SHADE, f, b), add(DARK_SHADE, b, f); break;
            case MEDIUM_SHADE: add(MEDIUM_SHADE, f, b), add(MEDIUM_SHADE, b, f); break;
            case UPPER_HALF:
                add(UPPER_HALF, f, b);
                // (A terminal without bright backgrounds, the Linux console,
                // draws its own font's cells whole.)
                if (darkBackgrounds || !LowerHalfLineShows(f, b, depth)) add(LOWER_HALF, b, f);
                break;
            case LEFT_HALF: add(LEFT_HALF, f, b), add(RIGHT_HALF, b, f); break;
            default:
                add(cell.glyph, f, b);
                // A quadrant, or its complement in the other colours.
                if (cell.glyph >= QUADRANT_UPPER_LEFT && cell.glyph <= QUADRANT_DIAGONAL)
                    add((uint16_t)(cell.glyph + QUADRANT_GLYPHS / 2), b, f);
        }
    }
    if (!darkBackgrounds) return all;
    TerminalForms dark;
    for (int i = 0; i < all.count; i++)
        if (all.form[i].background == ANY_COLOUR || all.form[i].background < 8) dark.form[dark.count++] = all.form[i];
    return dark.count > 0 ? dark : all;
}

uint32_t TerminalCellRgb(const TerminalCell& cell, ColourDepth depth, const TerminalPalette& palette) {
    auto rgb = [&](uint32_t code) {
        if (code >= UNKNOWN_COLOUR) return 0u;
        return depth == ColourDepth::Sixteen ? palette.rgb[code & 15] : ColourCodeRgb(code, depth);
    };
    const uint32_t f = rgb(cell.foreground), b = cell.background >= UNKNOWN_COLOUR ? f : rgb(cell.background);
    switch (cell.glyph) {
        case LIGHT_SHADE: return MixRgb(f, b, LIGHT_SHARE);
        case MEDIUM_SHADE: return MixRgb(f, b, MEDIUM_SHARE);
        case DARK_SHADE: return MixRgb(f, b, 1 - LIGHT_SHARE);
        case FULL_BLOCK: return f;
        case BLANK: case SPACE: case NO_BREAK_SPACE: return b;
    }
    return MixRgb(f, b, 0.5f);  // the half blocks
}
