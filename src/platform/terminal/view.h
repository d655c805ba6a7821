// view.h - how the 80 x 50 console is laid out in a terminal of any
// size, and the frame that shows it (platform-internal).
//
// Render modes:
//   cells   the 80 x 50 console cells as glyphs; needs 80 x 50.
//   half    80 x 25 terminal cells, each showing two console cells stacked as
//           an upper half block (foreground the upper cell's colour from a
//           distance, background the lower's). Terminal cells are about twice
//           as tall as wide, so half cells are about square and the picture
//           keeps its designed shape. Needs 80 x 24; at 24 rows the top and
//           bottom console rows are left out.
//   auto    cells where the terminal has 50 rows, half where it has 24 to 49.
// The picture is centred, the rest cleared. A terminal too small for the mode
// gets a centred message that says the size needed and the size now. Until
// the show starts (the loader's text and the prompt) the console is shown as
// text in the same place as the picture will be.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include "platform/core/console_model.h"
#include "platform/platform.h"
#include "platform/terminal/encoder.h"

// What the terminal does with colours.
struct TerminalColourSupport {
    ColourDepth depth = ColourDepth::Sixteen;
    bool darkBackgrounds = false;  // no bright backgrounds (the Linux console)
    bool exactPalette = false;     // palette entries 0-15 hold the console colours: cells use 16-colour codes
};

// From the environment: 24-bit where COLORTERM says so, 256 colours where
// TERM says so, 16 otherwise; TERM=linux has no bright backgrounds.
TerminalColourSupport ColourSupportOf(const char* term, const char* colourTerm);

enum class ViewKind : uint8_t { Cells, Half, TooSmall };

struct TerminalLayout {
    ViewKind kind = ViewKind::TooSmall;
    TerminalRect area;  // terminal cells
    int firstRow = 0;   // the console row shown at the area's top
    int neededColumns = 0, neededRows = 0;  // TooSmall: what the mode needs
    bool operator==(const TerminalLayout& o) const {
        return kind == o.kind && area == o.area && firstRow == o.firstRow;
    }
};

// The layout for a terminal of columns x rows. Before the show (text) the
// console is shown as glyph cells in the picture's place, scrolled so that
// the text cursor's row is in it.
TerminalLayout ChooseTerminalLayout(int columns, int rows, TerminalMode mode, bool text, int cursorRow);

// The frame that shows the model in that layout.
void ComposeTerminalFrame(const ConsoleModel& model, const TerminalLayout& layout, const TerminalColourSupport& colours,
                          bool literal, int columns, int rows, TerminalFrame& frame);

// The cell of one console cell in glyph cells at a colour depth.
TerminalCell ConsoleCellLook(uint8_t glyph, WORD attribute, ColourDepth depth, bool literal, bool darkBackgrounds);

// What the writer does with each model: layout for the screen's size,
// compose, encode. text: the show has not started.
struct TerminalView {
    TerminalMode mode = TerminalMode::Automatic;
    bool literal = false;
    TerminalColourSupport colours;
};
bool EncodeConsoleFrame(TerminalScreen& screen, const ConsoleModel& model, const TerminalView& view, bool text,
                        TerminalFrame& scratch, std::string& out);
