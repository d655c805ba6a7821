// glyph_coverage.h - which pixels of an 8 x 8 cell the shade and block glyphs
// cover, as the picture tools draw them (25 %, 50 %, 75 % and 100 %).
#pragma once

inline bool Covered(int glyph, int px, int py) {
    switch (glyph) {
    case 176: return px % 4 == (py % 2) * 2;
    case 177: return (px + py) % 2 == 0;
    case 178: return px % 4 != (py % 2) * 2;
    case 219: return true;
    default: return false;
    }
}
