// view.h - how the 80 x 50 console is laid out in a terminal of any
// size, and the frame that shows it (platform-internal).
//
// Render modes:
//   half    half blocks: each terminal cell shows two half cells stacked
//           (an upper half block, foreground the upper half's colour and
//           background the lower's), at the largest size of the designed
//           shape (1.6 : 1 on screen, from the terminal's cell size in
//           pixels where it says it, 1 : 2 otherwise) that fits, from 40 x 12
//           up. Where the grid is 80 x 50 half cells each is a console cell's
//           colour from a distance; otherwise the console cells' colours are
//           resampled onto the half cells (ResampledPicture), keeping each
//           console cell's mean colour as far as a faint tint allows; in
//           24-bit colour each cell is instead the block of two colours
//           that comes closest to the console cells it covers (the upper
//           half, a lower or left eighths block, a quadrant or the
//           diagonal, each part in its mean), then corrected likewise.
//   cells   the 80 x 50 console cells as glyphs, each console cell two
//           columns wide where 160 columns fit (so that it keeps its shape);
//           needs 80 x 50.
//   auto    half: the closest to the designed picture at every size.
// Colours at depths with fewer colours than the picture are chosen a row
// at a time: per terminal cell the glyph (half block, solid, shade) and
// colours of the terminal's palette, for their closeness and bytes together
// (cellfit/matcher.h, CellMatcher). The pieces are the cell fitting's
// (src/platform/cellfit); this file lays the picture out and composes it.
// The picture is centred, the rest cleared. A terminal too small for the mode
// gets a centred message that says the size needed and the size now. Until
// the show starts (the loader's text and the prompt) the console is shown as
// text in the same place as the picture will be.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <memory>
#include <vector>

#include "platform/cellfit/blocks.h"
#include "platform/cellfit/matcher.h"
#include "platform/cellfit/resample.h"
#include "platform/core/console_model.h"
#include "platform/platform.h"
#include "platform/terminal/bands.h"
#include "platform/terminal/encoder.h"

// What the terminal does with colours.
struct TerminalColourSupport {
    ColourDepth depth = ColourDepth::Sixteen;
    bool darkBackgrounds = false;  // no bright backgrounds (the Linux console)
    bool exactPalette = false;     // palette entries 0-15 hold the console colours: cells use 16-colour codes
    // What entries 0-15 show, where not the console's: as the terminal
    // reports them, xterm's where it does not.
    TerminalPalette palette = XtermPalette();
};

constexpr int WIDE_COLUMNS = 2 * CONSOLE_COLUMNS;  // the cells mode, two columns a console cell
constexpr int FEWEST_COLUMNS = 40, FEWEST_ROWS = 12;  // the smallest picture in half blocks

enum class ViewKind : uint8_t { Cells, WideCells, Half, TooSmall };

struct TerminalLayout {
    ViewKind kind = ViewKind::TooSmall;
    TerminalRect area;  // terminal cells
    int firstRow = 0;   // the console row shown at the area's top
    int cellHeight = 2; // a terminal cell's height in pixels (2 where not known, to a width of 1)
    int neededColumns = 0, neededRows = 0;  // TooSmall: what the mode needs
    bool operator==(const TerminalLayout& o) const {
        return kind == o.kind && area == o.area && firstRow == o.firstRow;
    }
};

// The layout for a terminal of columns x rows whose cells are cellWidth x
// cellHeight pixels (0: not known, taken as 1 : 2). Before the show (text)
// the console is shown as glyph cells in the picture's place, scrolled so
// that the text cursor's row is in it.
// Where the console's own 80 x 25 half-block grid fits and is nearly the
// designed shape, that grid is kept: its colours are the console's cells'
// own, sharper than a picture resampled a row or two smaller, and at every
// depth closer.
TerminalLayout ChooseTerminalLayout(int columns, int rows, TerminalMode mode, bool text, int cursorRow,
                                    int cellWidth = 0, int cellHeight = 0);

// Everything composing keeps from one frame to the next, held by whoever
// composes (the writer): the frame last composed; the half cells' colours
// its rows were chosen for and a key of what else chose them (16 and 256
// colours: composing again, a row whose colours, key and screen are as they
// were keeps its cells, so a frame held sends nothing); how
// long composing the last frame took (whether to spread the next over
// threads); and the caches and scratch of the pieces, which only save work:
// the resample's and the blocks' tables, and for each thread the bands run
// on the matchers of the depths and palettes in use.
struct TerminalViewState {
    TerminalFrame frame;
    std::vector<uint32_t> chosenFor;
    uint64_t chosenKey = 0;
    Resampler resampler;
    BlockTables blocks;
    // The console cells and grid the frame's 24-bit blocks were chosen for (0: none).
    struct {
        CHAR_INFO cells[CONSOLE_ROWS][CONSOLE_COLUMNS];
    } blocksFor;
    uint64_t blocksGrid = 0;
    std::vector<std::unique_ptr<CellMatcher>> matchers[BAND_THREADS];
    // Whether this frame's work is spread over threads, and what decides it
    // (EncodeConsoleFrame): how long composing and encoding the last frame
    // on one thread took, on the clock, and the frames spread since.
    bool spread = false;
    double frameSeconds = 0;
    int spreadFrames = 0;
};

// Composes the frame that shows the model in that layout into state.frame.
// With fewer colours than the picture, a cell may keep what shown (the
// terminal) has there, or take its left neighbour's look, where that looks
// nearly as close: fewer bytes.
void ComposeTerminalFrame(const ConsoleModel& model, const TerminalLayout& layout, const TerminalColourSupport& colours,
                          bool literal, int columns, int rows, TerminalViewState& state,
                          const TerminalScreen* shown = nullptr);

// What the writer does with each model: layout for the screen's size,
// compose, encode. text: the show has not started.
struct TerminalView {
    TerminalMode mode = TerminalMode::Automatic;
    bool literal = false;
    TerminalColourSupport colours;
};
bool EncodeConsoleFrame(TerminalScreen& screen, const ConsoleModel& model, const TerminalView& view, bool text,
                        TerminalViewState& state, std::string& out);
