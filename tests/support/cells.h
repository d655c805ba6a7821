// cells.h - making console cells and comparing whole frames in tests.
#pragma once
#include <vector>

#include "console/frame.h"

namespace support {

inline Cell MakeCell(int glyph, int attributes) {
    Cell c{};
    c.Char.UnicodeChar = (WCHAR)glyph;
    c.Attributes = (WORD)attributes;
    return c;
}

inline std::vector<Cell> CopyBackBuffer() { return std::vector<Cell>(BackBuffer, BackBuffer + SCREEN_CELLS); }

// Every cell the same, as SameCell compares them.
inline bool SameFrame(const std::vector<Cell>& a, const std::vector<Cell>& b) {
    for (int i = 0; i < SCREEN_CELLS; i++)
        if (!SameCell(a[i], b[i])) return false;
    return true;
}

}  // namespace support
