// console_looks.h - a console cell shown as a glyph cell, or as two side by
// side (platform-internal).
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstdint>

#include "platform/cellfit/cells.h"

// The cell of one console cell in glyph cells at a colour depth.
TerminalCell ConsoleCellLook(uint8_t glyph, WORD attribute, ColourDepth depth, bool literal, bool darkBackgrounds);

// One console cell as two terminal cells side by side: blanks, shades and
// full and upper or lower half blocks twice, left and right half blocks as a
// full block and a blank, other glyphs followed by a blank.
void WideCellLook(uint8_t glyph, WORD attribute, ColourDepth depth, bool literal, bool darkBackgrounds,
                  TerminalCell* two);
