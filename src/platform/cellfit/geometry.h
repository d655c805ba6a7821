// geometry.h - how a terminal draws the block and shade glyphs
// (platform-internal).
//
// A terminal draws a block glyph with its own font or its own code, and the
// edges it draws are not always where the glyph's name puts them: xterm with
// DejaVu Sans Mono in cells of 8 x 17 pixels ends the eighth blocks at the
// 16.3rd of the cell's 17 pixel rows (its last shows the background) and
// its upper half block covers 8.2 rows. The pictures are chosen for the
// edges as drawn. A terminal measured so is one record of MEASURED_GEOMETRY
// (adding one is a matter of data); elsewhere each glyph's nominal edges,
// with the half blocks split at a whole pixel row.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif

// How much of a terminal cell a shade covers in its foreground, as xterm
// draws them with DejaVu Sans Mono (a screenshot's mean): the light shade
// 18.6 %, the dark one 78.8 % (so a light shade in its other form, the dark
// one with the colours swapped, 21.2 %), the medium one 49.4 %. The encoder
// sends whichever form is shorter, so a light shade counts as a fifth and a
// medium one as a half (rather than the console's quarters).
constexpr float LIGHT_SHARE = 0.2f, MEDIUM_SHARE = 0.5f;

// The edges of the block glyphs' foregrounds, as fractions of the cell's
// width (across) or height (down), from its left or top.
struct BlockEdges {
    double upperHalfBottom;     // the upper half block covers [0, this) down
    // The lower eighth blocks of 1, 2, 3, 5, 6 and 7 eighths (glyphs.h):
    // [top, bottom) down.
    double lowerEighthTop[6], lowerEighthBottom[6];
    double leftEighthRight[7];  // the left eighth blocks of 1-7 eighths: [0, this) across
    double leftEighthBottom;    // and [0, this) down
    double quadrantSplit;       // the quadrants' split across
    double lowerQuadrantTop, lowerQuadrantBottom;  // the lower quadrants down (the upper ones: the upper half's)
};

// One terminal's drawing, measured in cells of one size.
struct TerminalGeometry {
    const char* name;           // the terminal and font measured
    int cellWidth, cellHeight;  // the cell in pixels (the width scales)
    BlockEdges blocks;
};

extern const TerminalGeometry MEASURED_GEOMETRY[];
extern const int MEASURED_GEOMETRY_COUNT;

// The edges for cells of cellHeight pixels: a measured terminal's where one
// was measured at that height, the nominal ones otherwise (cellHeight 0:
// not known).
BlockEdges BlockEdgesFor(int cellHeight);
