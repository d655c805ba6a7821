// console_looks.cpp - console cells as glyph cells.
#include "platform/cellfit/console_looks.h"

// For a terminal without bright backgrounds: the cell whose colour from a
// distance is nearest, among the blanks, shades and full block over the
// eight dark backgrounds.
static TerminalCell NearestDarkShade(uint8_t glyph, WORD attribute) {
    // The position in this array is the glyph's coverage in quarters, so q below picks both the
    // glyph and its blend; the order must stay.
    static const uint8_t glyphs[5] = {SPACE, LIGHT_SHADE, MEDIUM_SHADE, DARK_SHADE, FULL_BLOCK};
    const uint32_t want = CellRgb(glyph, attribute);
    uint32_t best = UINT32_MAX;
    TerminalCell cell;
    for (int q = 0; q <= 4; q++)
        for (int f = 0; f < 16; f++)
            for (int b = 0; b < 8; b++) {
                const uint32_t d = RgbDistance(want, BlendRgb(ConsoleRgb(f), ConsoleRgb(b), q));
                // Tries 5 * 16 * 8 = 640 combinations. On a tie the earlier one stays, so less
                // coverage wins, then the lower foreground. The first candidate is below
                // UINT32_MAX, so cell is set.
                if (d < best) best = d, cell = CanonicalCell(glyphs[q], (uint32_t)f, (uint32_t)b, false);
            }
    return cell;
}

TerminalCell ConsoleCellLook(uint8_t glyph, WORD attribute, ColourDepth depth, bool literal, bool darkBackgrounds) {
    const int f = attribute & 15, b = (attribute >> 4) & 15;
    const TerminalCell cell =
        CanonicalCell(glyph, ConsoleColourCode(f, depth), ConsoleColourCode(b, depth), literal);
    // Only the Sixteen depth is limited to dark backgrounds; the other depths keep their look
    // whatever the flag says.
    if (!darkBackgrounds || depth != ColourDepth::Sixteen) return cell;
    const TerminalForms forms = FormsOf(cell, literal, true, depth);
    // One form with a dark or unseen background is enough to keep the cell. ANY_COLOUR is a huge
    // number, so it needs its own test beside the one for less than 8.
    for (int i = 0; i < forms.count; i++)
        if (forms.form[i].background == ANY_COLOUR || forms.form[i].background < 8) return cell;
    // Every form needs a bright background: both colours are bright.
    if (!literal && (glyph == LIGHT_SHADE || glyph == MEDIUM_SHADE || glyph == DARK_SHADE)) {
        // Filled on first use for every shade and attribute, since each entry costs a full search.
        // The index relies on the three shade codes being consecutive, 176 to 178.
        static const struct Table {
            TerminalCell cell[3][256];
            Table() {
                for (int g = 0; g < 3; g++)
                    for (int a = 0; a < 256; a++) cell[g][a] = NearestDarkShade((uint8_t)(LIGHT_SHADE + g), (WORD)a);
            }
        } table;
        return table.cell[glyph - LIGHT_SHADE][attribute & 0xFF];
    }
    // Another glyph: its background darkened, never to its foreground, which would hide it.
    uint32_t dark = 0, best = UINT32_MAX;
    for (int c = 0; c < 8; c++) {
        const uint32_t d = RgbDistance(ConsoleRgb(b), ConsoleRgb(c));
        // Skipping f still leaves at least seven candidates, so dark is set to a real choice. At
        // this depth colour codes are console numbers, so f and dark can be passed on as they are.
        if (c != f && d < best) best = d, dark = (uint32_t)c;
    }
    return CanonicalCell(glyph, (uint32_t)f, dark, literal);
}

// The caller provides room for two cells, and both are written whichever glyph comes in.
void WideCellLook(uint8_t glyph, WORD attribute, ColourDepth depth, bool literal, bool darkBackgrounds,
                  TerminalCell* two) {
    const int f = attribute & 15, b = (attribute >> 4) & 15;
    const TerminalCell cell = ConsoleCellLook(glyph, attribute, depth, literal, darkBackgrounds);
    const TerminalCell foreground = CanonicalCell(FULL_BLOCK, ConsoleColourCode(f, depth), 0, false);
    // The background as a solid cell: a full block shows just its foreground, so b goes there and
    // the 0 behind it is not seen.
    const TerminalCell background = CanonicalCell(FULL_BLOCK, ConsoleColourCode(b, depth), 0, false);
    switch (glyph) {
        // These glyphs look the same in their left and right halves, so doubling the cell keeps
        // the picture.
        case BLANK: case SPACE: case NO_BREAK_SPACE: case LIGHT_SHADE: case MEDIUM_SHADE: case DARK_SHADE:
        case FULL_BLOCK: case LOWER_HALF: case UPPER_HALF:
            two[0] = two[1] = cell;
            return;
        case LEFT_HALF: two[0] = foreground, two[1] = background; return;
        case RIGHT_HALF: two[0] = background, two[1] = foreground; return;
    }
    two[0] = cell, two[1] = background;
}
