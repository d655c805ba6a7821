// encoder.h - the bytes that bring a terminal from what it shows to
// a new frame (platform-internal). One encoder for every terminal mode.
//
// A frame (TerminalFrame) is a rectangle of terminal cells placed in the
// terminal, each cell a glyph with two colour codes (cellfit/cells.h), plus lines of plain text, the text cursor and the
// title. Outside the rectangle the terminal is cleared. The encoder keeps
// what the terminal shows (TerminalScreen), writes only the cells that look
// different, and for each cell picks among the forms that look the same
// (a space on X or a full block in X; light shade A over B or dark shade B
// over A; medium shade either way; upper half A over B or lower half B over
// A; a quadrant block or its complement in the colours swapped) the one that
// costs the fewest bytes along the row: colour codes are most of a frame's
// bytes. Cells whose colours differ from their neighbours'
// may wait for a second pass along the row, so that a run of one colour is
// not broken twice for each of them. It chooses the cheapest cursor moves,
// and writes nothing when nothing changed. A space right after a shade, block
// or line glyph in the same run of text has a NUL before it: it ends the run
// where a terminal would let the glyph reach into the space (encoder.cpp).
//
// Pure functions over byte buffers, so they can be tested without a
// terminal; the sequences and their lengths are the byte model's
// (cellfit/bytes.h).
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cellfit/cells.h"

struct TerminalRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const TerminalRect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

struct TerminalText {
    int x, y;
    std::string text;  // printable ASCII
    bool operator==(const TerminalText& o) const { return x == o.x && y == o.y && text == o.text; }
};

// What the terminal is to show.
struct TerminalFrame {
    ColourDepth depth = ColourDepth::Sixteen;
    bool literal = false;          // shaded cells keep their glyph
    bool darkBackgrounds = false;  // no bright backgrounds (16 colours only)
    TerminalRect area;             // where cells go; the rest is cleared
    std::vector<TerminalCell> cells;  // area.width * area.height, row-major
    std::vector<TerminalText> texts;  // in the terminal's own colours, outside the area
    bool cursorVisible = false;
    int cursorX = 0, cursorY = 0;     // terminal coordinates
    std::string title;
};

// What the terminal shows, as far as the encoder knows.
struct TerminalScreen {
    int columns = 80, rows = 50;  // the terminal's size
    int cellWidth = 0, cellHeight = 0;  // a cell in pixels, where the terminal says (0: unknown)
    bool synchronized = false;    // wrap each update in DEC mode 2026
    bool repeat = false;          // the terminal repeats the glyph before with CSI n b (REP)
    // Bytes a frame may take (0: no limit). A frame that would take more
    // sends whole cells up to the limit and leaves the rest, starting there
    // next time, so that every part of the picture gets its turn.
    size_t byteBudget = 0;

    bool valid = false;  // false: contents unknown; the next frame clears and repaints
    ColourDepth depth = ColourDepth::Sixteen;
    bool literal = false, darkBackgrounds = false;
    TerminalRect area;
    std::vector<TerminalCell> cells;
    std::vector<TerminalText> texts;
    int resumeRow = 0;                // where a frame cut short by the budget goes on
    int cursorX = -1, cursorY = -1;   // -1: unknown; cursorX == columns: at the right edge, wrap pending
    uint32_t foreground = UNKNOWN_COLOUR, background = UNKNOWN_COLOUR;
    bool cursorVisible = true;
    bool titleKnown = false;
    std::string title;
};

// Appends to out the bytes that make the terminal show the frame; nothing
// when it already does. Returns false when the byte budget left cells out.
// spread: its rows may be planned on several threads (the same bytes).
bool EncodeTerminalFrame(TerminalScreen& screen, const TerminalFrame& frame, std::string& out, bool spread = false);

// Forgets what the terminal shows (after a resize, or after the terminal was
// given back for a while): the next frame repaints everything and the title.
void InvalidateTerminalScreen(TerminalScreen& screen);
