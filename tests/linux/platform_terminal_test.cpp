// platform_terminal_test.cpp - the terminal backend's encoder, render modes,
// governor and key decoder, over byte buffers. (What a terminal shows of the
// bytes is checked through a terminal emulator in platform_terminal_emulated_test.cpp.)
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/tty/input_decoder.h"
#include "platform/terminal/bands.h"
#include "platform/terminal/output.h"
#include "platform/terminal/probe.h"
#include "platform/cellfit/bytes.h"
#include "platform/cellfit/console_looks.h"
#include "platform/terminal/view.h"
#include "terminal_emulator.h"

namespace {

// ---- encoder ----
//
// The encoder's bytes go into a terminal emulator, and the tests check what
// it shows: every cell as the console draws it, the cursor, the title. Exact
// bytes are checked only where they are the contract with the terminal (the
// SGR colour codes of each depth, the synchronized-update framing); the
// encoder's choices of moves and forms are bounded by byte counts instead.

// The Unicode of the console's shade and block glyphs (code page 437).
uint32_t ShadeUnicode(uint8_t glyph) {
    switch (glyph) {
        case 176: return 0x2591;
        case 177: return 0x2592;
        case 178: return 0x2593;
        case 219: return 0x2588;
    }
    return 0;
}

// The parameters of each SGR sequence (CSI ... m) in bytes.
std::vector<std::string> ColourCodes(const std::string& bytes) {
    std::vector<std::string> codes;
    for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 2)) {
        size_t end = at + 2;
        while (end < bytes.size() && (unsigned char)bytes[end] < 0x40) end++;
        if (end < bytes.size() && bytes[end] == 'm') codes.push_back(bytes.substr(at + 2, end - at - 2));
    }
    return codes;
}

struct PlatformTerminalEncoder : ::testing::Test {
    std::unique_ptr<ConsoleModel> model = std::make_unique<ConsoleModel>();
    std::unique_ptr<TerminalScreen> screen = std::make_unique<TerminalScreen>();
    std::unique_ptr<EmulatedTerminal> term = std::make_unique<EmulatedTerminal>(80, 50);
    TerminalView view;
    TerminalViewState scratch;

    void SetUp() override {
        for (auto& row : model->cells)
            for (CHAR_INFO& cell : row) cell.Char.UnicodeChar = ' ', cell.Attributes = 7;
        model->cursor = {0, 0};
        model->cursorVisible = false;
        model->title = "Vorpaline";
        view.mode = TerminalMode::Cells;
    }
    // Encodes the model and feeds the bytes to the terminal.
    std::string Encode(bool* complete = nullptr) {
        std::string out;
        const bool all = EncodeConsoleFrame(*screen, *model, view, false, scratch, out);
        if (complete) *complete = all;
        term->Feed(out);
        return out;
    }
    void Set(int x, int y, uint8_t glyph, WORD attribute) {
        model->cells[y][x].Char.UnicodeChar = glyph;
        model->cells[y][x].Attributes = attribute;
    }
    uint32_t Shown(int console) const {
        return view.colours.depth == ColourDepth::Indexed ? XtermRgb(CONSOLE_XTERM_INDEX[console]) : ConsolePacked(console);
    }
    // The terminal (80 x 50, the picture filling it) shows the model: every
    // cell the same from a distance and, where glyphs are kept as they are,
    // the very glyph in its colours. No move relied on the cursor's column
    // after a glyph in the last column.
    void ExpectShowsModel(const std::string& what) {
        int wrong = 0;
        for (int y = 0; y < 50; y++)
            for (int x = 0; x < 80; x++) {
                const EmulatedTerminal::Cell shown = term->At(x, y);
                const uint8_t glyph = (uint8_t)model->cells[y][x].Char.AsciiChar;
                const int f = model->cells[y][x].Attributes & 15, b = model->cells[y][x].Attributes >> 4 & 15;
                const int q = ConsoleQuarters(glyph);
                ASSERT_GE(q, 0) << "the tests draw only blanks, shades and blocks";
                const bool solid = q == 0 || q == 4 || f == b;
                bool right;
                if (view.literal && !solid)
                    right = shown.glyph == ShadeUnicode(glyph) && shown.foreground == Shown(f) && shown.background == Shown(b);
                else
                    right = !shown.defaultColours && UnicodeQuarters(shown.glyph) >= 0 &&
                            BlendQuarters(shown.foreground, shown.background, UnicodeQuarters(shown.glyph)) ==
                                BlendQuarters(Shown(f), Shown(b), solid ? (q == 0 ? 0 : 4) : q);
                if (!right && wrong++ < 5)
                    ADD_FAILURE() << what << ": at " << x << "," << y << " glyph " << (int)glyph << " in " << f << " over "
                                  << b << " shows U+" << std::hex << shown.glyph << " in " << shown.foreground << " over "
                                  << shown.background;
            }
        EXPECT_EQ(term->edgeAmbiguities, 0) << what << ": " << testing::PrintToString(term->firstEdgeAmbiguity);
    }
};

TEST_F(PlatformTerminalEncoder, FirstFrameRepaintsThenOnlyVisibleChangesAreSent) {
    term->Feed("\x1b[41;93m");  // what the terminal showed before
    for (int y = 0; y < 50; y++) term->Feed("\x1b[" + std::to_string(y + 1) + "Hleft over from before");
    Encode();
    ExpectShowsModel("first frame");
    EXPECT_EQ(term->Title(), "Vorpaline");
    EXPECT_EQ(Encode(), "");
    // Invisible differences are no differences: a blank cell's foreground,
    // a full block in place of a blank of the same colour, a dark shade in
    // place of the light one with the colours swapped, a medium shade either way.
    Set(3, 3, ' ', 0x0C);
    Set(4, 3, 0, 0x07);
    Set(5, 3, 219, 0x00);
    Set(6, 3, 177, 0x00);
    EXPECT_EQ(Encode(), "");
    Set(7, 3, 176, 0x1E);
    Set(8, 3, 177, 0x4A);
    Encode();
    Set(7, 3, 178, 0xE1);
    Set(8, 3, 177, 0xA4);
    EXPECT_EQ(Encode(), "");
    ExpectShowsModel("invisible changes");
    // Unless the glyphs are to be kept as they are.
    view.literal = true;
    Encode();
    ExpectShowsModel("literal glyphs");
    Set(7, 3, 176, 0x1E);
    EXPECT_NE(Encode(), "");
    ExpectShowsModel("literal glyphs, changed");
}

// Each step's changes show, in at most the bytes the encoder is known to
// need (a move, the colour codes not already in effect, the glyphs), and in
// no more colour changes than the case allows.
TEST_F(PlatformTerminalEncoder, ChangesShowWithinTheirByteBounds) {
    struct Change {
        int x, y;
        uint8_t glyph;
        WORD attribute;
        int count = 1;  // cells along the row
    };
    struct Step {
        std::vector<Change> changes;
        size_t maxBytes;  // 0: not bounded
        int maxColourCodes = -1;
    };
    struct Case {
        const char* what;
        bool repeat;
        std::vector<Step> steps;
    };
    std::vector<Change> alternating;  // light shades, bright green on red and yellow on blue in turn
    for (int x = 10; x < 20; x++) alternating.push_back({x, 3, 176, (WORD)(x % 2 ? 0x1E : 0x4A)});
    const Case cases[] = {
        // A move (7 bytes), a colour change (8), a medium shade (3); the next
        // cell along, solid yellow, needs no move but its background set too
        // (a space on yellow): a full block over another background would
        // show it where a terminal draws the block a pixel short.
        {"one cell, then the one beside it", false, {{{{10, 5, 177, 0x1E}}, 18, 1}, {{{11, 5, 219, 0x4E}}, 7, 1}}},
        // Yellow over blue as a dark shade, then blue over yellow as a light
        // shade, the same to see, and the medium shade and blue all over:
        // one colour change for all four (and a NUL between the shade and
        // the space, which ends the run of text there). A light shade of
        // bright red over blue keeps its form: its background is in effect.
        {"forms whose colours are in effect",
         false,
         {{{{10, 5, 178, 0x1E}, {11, 5, 176, 0xE1}, {12, 5, 177, 0xE1}, {13, 5, ' ', 0x10}}, 26, 1},
          {{{20, 7, 176, 0x1C}}, 15, 1}}},
        // A blue row leaves the cursor at the right edge. One unchanged cell
        // between two changed ones is rewritten (a space after a shade with a
        // NUL before it), a long gap skipped; a shade between costs as much
        // as the move.
        {"short gaps rewritten, long ones skipped",
         false,
         {{{{0, 2, ' ', 0x10, 80}}, 0},
          {{{5, 2, 177, 0x1E}, {7, 2, 177, 0x1E}, {30, 2, 177, 0x1E}}, 25, 1},
          {{{6, 2, 176, 0x1E}}, 0},
          {{{5, 2, 178, 0x1E}, {7, 2, 178, 0x1E}}, 11, 0}}},
        // Cells out of step with their neighbours wait for a second pass
        // along the row: one colour change a pass, not one a cell.
        {"two passes along a row", false, {{alternating, 79, 2}}},
        {"a run where the terminal has no REP", false, {{{{10, 4, 177, 0x1E, 20}, {30, 4, 176, 0x1E, 2}}, 81, 1}}},
        // One medium shade and twenty-one more as CSI 21 b.
        {"a run where it has", true, {{{{10, 6, 177, 0x1E, 22}, {32, 6, 176, 0x1E, 2}}, 29, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        screen = std::make_unique<TerminalScreen>();
        screen->repeat = c.repeat;
        term = std::make_unique<EmulatedTerminal>(80, 50);
        Encode();
        for (size_t i = 0; i < c.steps.size(); i++) {
            const Step& step = c.steps[i];
            for (const Change& change : step.changes)
                for (int k = 0; k < change.count; k++) Set(change.x + k, change.y, change.glyph, change.attribute);
            const std::string out = Encode();
            const std::string what = std::string(c.what) + ", step " + std::to_string(i + 1);
            if (step.maxBytes > 0) {
                EXPECT_LE(out.size(), step.maxBytes) << what << ": " << testing::PrintToString(out);
            }
            if (step.maxColourCodes >= 0) {
                EXPECT_LE((int)ColourCodes(out).size(), step.maxColourCodes) << what;
            }
            ExpectShowsModel(what);
            EXPECT_EQ(Encode(), "") << what;
        }
        if (!c.repeat) {
            EXPECT_EQ(term->repeats, 0);
        }
    }
}

// The colour codes are the contract with the terminal: console colour bits
// to SGR colours (red and blue swapped, bright as 90-97 and 100-107), the
// console's RGB in 24-bit colour (an exact 256-colour entry where there is
// one, being shorter), the nearest cube or grey entry in 256 colours.
TEST_F(PlatformTerminalEncoder, ColourCodesOfEachDepth) {
    struct Case {
        ColourDepth depth;
        WORD attribute;
        const char *foreground, *background;
    } cases[] = {
        {ColourDepth::Sixteen, 0x40 | 1, "34", "41"},  // console 1 is blue: SGR 34, and 4 is red: 41
        {ColourDepth::Sixteen, 0x10 | 4, "31", "44"},  // and the other way round
        {ColourDepth::Sixteen, 0x30 | 6, "33", "46"},  // brown/yellow 6 -> 33, cyan 3 -> 46
        {ColourDepth::Sixteen, 0xC0 | 9, "94", "101"}, // bright blue, bright red
        {ColourDepth::Sixteen, 0xF0 | 8, "90", "107"},
        {ColourDepth::Direct, 0xC1, "38;2;0;0;128", "48;5;196"},  // dark blue, bright red
        {ColourDepth::Indexed, 0x76, "38;5;100", "48;5;250"},     // brown, light grey
    };
    view.literal = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        view.colours.depth = c.depth;
        screen = std::make_unique<TerminalScreen>();
        term = std::make_unique<EmulatedTerminal>(80, 50);
        Set(0, 0, ' ', 0x07);
        Encode();
        Set(0, 0, 178, c.attribute);
        const std::string out = Encode();
        std::string parameters = ";";
        for (const std::string& code : ColourCodes(out)) parameters += code + ";";
        EXPECT_NE(parameters.find(std::string(";") + c.foreground + ";"), std::string::npos) << parameters;
        EXPECT_NE(parameters.find(std::string(";") + c.background + ";"), std::string::npos) << parameters;
        ExpectShowsModel("colour codes");
    }
}

TEST_F(PlatformTerminalEncoder, TextCursorShowsWhereTheModelHasIt) {
    model->cursorVisible = true;
    model->cursor = {38, 1};
    Encode();
    int x, y;
    term->Cursor(x, y);
    EXPECT_EQ(x, 38);
    EXPECT_EQ(y, 1);
    EXPECT_TRUE(term->CursorVisible());
    EXPECT_EQ(Encode(), "");
    model->cursorVisible = false;
    Encode();
    EXPECT_FALSE(term->CursorVisible());
    model->title = "Vorpaline - 60 FPS";
    Encode();
    EXPECT_EQ(term->Title(), "Vorpaline - 60 FPS");
    EXPECT_EQ(Encode(), "");
}

TEST_F(PlatformTerminalEncoder, EveryGlyphIsValidUtf8AndZeroIsASpace) {
    EXPECT_STREQ(Cp437Utf8(0), " ");
    EXPECT_STREQ(Cp437Utf8('A'), "A");
    EXPECT_STREQ(Cp437Utf8(219), "\xe2\x96\x88");
    EXPECT_STREQ(Cp437Utf8(130), "\xc3\xa9");  // e acute
    for (int g = 0; g < GLYPH_CODES; g++) {
        const std::string s = Cp437Utf8((uint16_t)g);
        ASSERT_FALSE(s.empty()) << g;
        for (unsigned char c : s) ASSERT_TRUE(c >= 0x20 && c != 0x7F) << g;
    }
}

TEST(PlatformTerminalEncoderBlocks, EighthBlocksHaveOneFormInBothColoursAndEndARunBeforeASpace) {
    const struct {
        uint16_t glyph;
        const char* utf8;
    } cases[] = {
        {LowerEighthsGlyph(1), "\xe2\x96\x81"}, {LowerEighthsGlyph(3), "\xe2\x96\x83"}, {LowerEighthsGlyph(4), "\xe2\x96\x84"},
        {LowerEighthsGlyph(5), "\xe2\x96\x85"}, {LowerEighthsGlyph(7), "\xe2\x96\x87"}, {LeftEighthsGlyph(1), "\xe2\x96\x8f"},
        {LeftEighthsGlyph(3), "\xe2\x96\x8d"},  {LeftEighthsGlyph(4), "\xe2\x96\x8c"},  {LeftEighthsGlyph(5), "\xe2\x96\x8b"},
        {LeftEighthsGlyph(7), "\xe2\x96\x89"},
    };
    EXPECT_EQ(LowerEighthsGlyph(4), 220);
    EXPECT_EQ(LeftEighthsGlyph(4), 221);
    const uint32_t a = 0x204060, b = 0xE0C080;
    for (const auto& c : cases) {
        EXPECT_STREQ(Cp437Utf8(c.glyph), c.utf8) << c.glyph;
        if (c.glyph < 256) continue;
        // No complement to swap to: the block as it is, both colours set.
        const TerminalCell cell = CanonicalCell(c.glyph, a, b, false);
        EXPECT_TRUE(cell == (TerminalCell{c.glyph, a, b})) << c.glyph;
        const TerminalForms forms = FormsOf(cell, false, false, ColourDepth::Direct);
        ASSERT_EQ(forms.count, 1) << c.glyph;
        EXPECT_TRUE(forms.form[0] == cell) << c.glyph;
        // The block, then the background's colour as a space in the same
        // run: a NUL between them, where xterm would let the block reach.
        TerminalScreen screen;
        screen.columns = 2, screen.rows = 1;
        TerminalFrame frame;
        frame.depth = ColourDepth::Direct;
        frame.area = {0, 0, 2, 1};
        frame.cells = {cell, CanonicalCell(219, b, ANY_COLOUR, false)};
        std::string out;
        EncodeTerminalFrame(screen, frame, out);
        EXPECT_NE(out.find(std::string(c.utf8) + std::string(1, '\0') + " "), std::string::npos) << c.glyph;
        out.clear();
        EncodeTerminalFrame(screen, frame, out);
        EXPECT_EQ(out, "") << c.glyph;
    }
}

TEST_F(PlatformTerminalEncoder, UpdatesAreSynchronizedAndABudgetSplitsAFrameIntoTurns) {
    screen->synchronized = true;
    view.colours.depth = ColourDepth::Direct;
    const std::string first = Encode();
    EXPECT_EQ(first.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 8), "\x1b[?2026l");
    // A frame of noise in 24-bit colour takes far more than the budget.
    uint32_t state = 1;
    for (auto& row : model->cells)
        for (CHAR_INFO& cell : row) {
            state = state * 214013u + 2531011u;
            cell.Char.UnicodeChar = (WCHAR)(176 + (state >> 16) % 3);
            cell.Attributes = (WORD)((state >> 20) & 0xFF);
        }
    screen->byteBudget = SLOW_LINK_BUDGET;
    bool complete = false;
    int turns = 0;
    size_t total = 0;
    while (!complete && turns < 20) {
        const std::string part = Encode(&complete);
        EXPECT_LE(part.size(), SLOW_LINK_BUDGET);
        total += part.size();
        turns++;
    }
    EXPECT_TRUE(complete);
    EXPECT_GE(turns, 3);
    EXPECT_GT(total, 2 * SLOW_LINK_BUDGET);
    EXPECT_EQ(Encode(), "");
}

TEST_F(PlatformTerminalEncoder, ATerminalTooSmallGetsTheSizesNeededAndNow) {
    screen->columns = 60, screen->rows = 20;
    term = std::make_unique<EmulatedTerminal>(60, 20);
    auto shown = [this] {
        std::string text;
        bool picture = false;
        for (int y = 0; y < 20; y++) {
            text += term->Row(y) + "\n";
            for (int x = 0; x < 60; x++) picture = picture || UnicodeQuarters(term->At(x, y).glyph) > 0;
        }
        return picture ? text + "(and picture cells)" : text;
    };
    view.mode = TerminalMode::Cells;
    Encode();
    EXPECT_NE(shown().find("The terminal is too small for Vorpaline."), std::string::npos) << shown();
    EXPECT_NE(shown().find("It needs 80 x 50; this one is 60 x 20."), std::string::npos) << shown();
    EXPECT_EQ(shown().find("(and picture cells)"), std::string::npos) << shown();
    Set(5, 5, 177, 0x1E);
    EXPECT_EQ(Encode(), "");  // the show goes on unseen
    // Half blocks from 40 x 12 up.
    for (int y = 0; y < 50; y++) Set(y, y, 219, 0x0E);
    view.mode = TerminalMode::Automatic;
    Encode();
    EXPECT_NE(shown().find("(and picture cells)"), std::string::npos) << shown();
    screen->columns = 39, screen->rows = 11;
    term = std::make_unique<EmulatedTerminal>(39, 11);
    InvalidateTerminalScreen(*screen);
    std::string text;
    Encode();
    for (int y = 0; y < 11; y++) text += term->Row(y) + "\n";
    EXPECT_NE(text.find("It needs 40 x 12; this one is 39 x 11."), std::string::npos) << text;
}

// ---- render modes ----

TEST(PlatformTerminalView, LayoutForEachSizeAndMode) {
    // Half blocks: the largest picture of shape 1.6 on screen that fits,
    // from the cell's size in pixels (1 : 2 where not known), centred.
    struct Case {
        int columns, rows;
        TerminalMode mode;
        bool text;
        int cursorRow;
        ViewKind kind;
        TerminalRect area;
        int firstRow, neededColumns, neededRows;
        int cellWidth = 0, cellHeight = 0;
    } cases[] = {
        {80, 50, TerminalMode::Automatic, false, 0, ViewKind::Half, {0, 12, 80, 25}, 0, 40, 12},
        {80, 25, TerminalMode::Automatic, false, 0, ViewKind::Half, {0, 0, 80, 25}, 0, 40, 12},
        {80, 24, TerminalMode::Automatic, false, 0, ViewKind::Half, {1, 0, 77, 24}, 0, 40, 12},
        {200, 60, TerminalMode::Automatic, false, 0, ViewKind::Half, {4, 0, 192, 60}, 0, 40, 12},
        // 8 x 17-pixel cells (xterm, DejaVu Sans Mono 10): at 80 x 25 the
        // console's own grid (1.506 on screen), else the designed shape.
        {80, 25, TerminalMode::Automatic, false, 0, ViewKind::Half, {0, 0, 80, 25}, 0, 40, 12, 8, 17},
        {82, 26, TerminalMode::Automatic, false, 0, ViewKind::Half, {1, 0, 80, 25}, 0, 40, 12, 8, 17},
        {120, 40, TerminalMode::Automatic, false, 0, ViewKind::Half, {0, 2, 120, 35}, 0, 40, 12, 8, 17},
        {200, 60, TerminalMode::Automatic, false, 0, ViewKind::Half, {0, 0, 200, 59}, 0, 40, 12, 8, 17},
        {480, 127, TerminalMode::Automatic, false, 0, ViewKind::Half, {24, 0, 432, 127}, 0, 40, 12, 8, 17},
        {40, 12, TerminalMode::Half, false, 0, ViewKind::Half, {0, 0, 40, 12}, 0, 40, 12, 8, 17},
        // No more cells than the picture has pixels; any cell size the terminal claims.
        {700, 300, TerminalMode::Automatic, false, 0, ViewKind::Half, {30, 56, 640, 188}, 0, 40, 12, 8, 17},
        {100, 50, TerminalMode::Automatic, false, 0, ViewKind::Half, {49, 0, 1, 50}, 0, 40, 12, 1000, 1},
        {100, 50, TerminalMode::Automatic, false, 0, ViewKind::Half, {0, 24, 100, 1}, 0, 40, 12, 1, 1000},
        {39, 50, TerminalMode::Automatic, false, 0, ViewKind::TooSmall, {}, 0, 40, 12},
        {80, 11, TerminalMode::Automatic, false, 0, ViewKind::TooSmall, {}, 0, 40, 12},
        // Glyph cells: two columns a console cell where 160 fit.
        {120, 50, TerminalMode::Cells, false, 0, ViewKind::Cells, {20, 0, 80, 50}, 0, 80, 50},
        {200, 60, TerminalMode::Cells, false, 0, ViewKind::WideCells, {20, 5, 160, 50}, 0, 80, 50},
        {120, 40, TerminalMode::Cells, false, 0, ViewKind::TooSmall, {}, 0, 80, 50},
        // The loader's text: glyph cells where the picture will be, scrolled to the cursor.
        {80, 24, TerminalMode::Automatic, true, 8, ViewKind::Cells, {0, 0, 80, 24}, 0, 40, 12},
        {80, 24, TerminalMode::Automatic, true, 40, ViewKind::Cells, {0, 0, 80, 24}, 17, 40, 12},
        {120, 40, TerminalMode::Automatic, true, 49, ViewKind::Cells, {20, 1, 80, 38}, 12, 40, 12},
        {200, 60, TerminalMode::Automatic, true, 49, ViewKind::Cells, {60, 5, 80, 50}, 0, 40, 12},
        {50, 20, TerminalMode::Automatic, true, 0, ViewKind::Cells, {0, 2, 80, 16}, 0, 40, 12},
        {200, 60, TerminalMode::Cells, true, 0, ViewKind::Cells, {60, 5, 80, 50}, 0, 80, 50},
    };
    for (const Case& c : cases) {
        const TerminalLayout l =
            ChooseTerminalLayout(c.columns, c.rows, c.mode, c.text, c.cursorRow, c.cellWidth, c.cellHeight);
        const std::string what = std::to_string(c.columns) + " x " + std::to_string(c.rows) + " mode " +
                                 std::to_string((int)c.mode) + (c.text ? " text" : "") + " cell " +
                                 std::to_string(c.cellWidth) + " x " + std::to_string(c.cellHeight);
        EXPECT_EQ((int)l.kind, (int)c.kind) << what;
        EXPECT_EQ(l.neededColumns, c.neededColumns) << what;
        EXPECT_EQ(l.neededRows, c.neededRows) << what;
        if (c.kind == ViewKind::TooSmall) continue;
        EXPECT_TRUE(l.area == c.area) << what << ": " << l.area.x << "," << l.area.y << " " << l.area.width << " x "
                                      << l.area.height;
        EXPECT_EQ(l.firstRow, c.firstRow) << what;
        if (c.kind == ViewKind::Half) {
            // Every cell drawn, whatever the shape.
            static const auto model = std::make_unique<ConsoleModel>();
            TerminalViewState state;
            ComposeTerminalFrame(*model, l, TerminalColourSupport(), false, c.columns, c.rows, state);
            const TerminalFrame& frame = state.frame;
            ASSERT_EQ(frame.cells.size(), (size_t)l.area.width * l.area.height) << what;
            for (const TerminalCell& cell : frame.cells) ASSERT_NE(cell.foreground, UNKNOWN_COLOUR) << what;
        }
    }
}

// A resampled picture against the console cells it shows, through the
// areas each half cell shares with each console cell.
struct Resampled {
    struct Share {
        int cell, half;
        double area;    // the part of the cell (1 x 1) they share
        double ofHalf;  // that over the half cell's area: the cell's weight in its area average
    };
    std::vector<Share> shares;
    std::vector<double> want, halves, areaAverage;  // RGB: the console cells' colours; the picture's; the plain area average

    Resampled(const ConsoleModel& model, int width, int rows, double upperShare) {
        std::vector<double> across, down;  // edges in console cells
        for (int x = 0; x <= width; x++) across.push_back(x * 80.0 / width);
        for (int y = 0; y < rows; y++) down.push_back(y * 50.0 / rows), down.push_back((y + upperShare) * 50.0 / rows);
        down.push_back(50);
        auto overlap = [](double a0, double a1, double b0, double b1) { return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)); };
        for (int i = 0; i < 50; i++)
            for (int h = 0; h < 2 * rows; h++)
                if (const double dy = overlap(i, i + 1, down[h], down[h + 1]); dy > 0)
                    for (int k = 0; k < 80; k++)
                        for (int x = 0; x < width; x++)
                            if (const double dx = overlap(k, k + 1, across[x], across[x + 1]); dx > 0)
                                shares.push_back({i * 80 + k, h * width + x, dy * dx,
                                                  dy * dx / ((down[h + 1] - down[h]) * (across[x + 1] - across[x]))});
        for (int i = 0; i < 50; i++)
            for (int k = 0; k < 80; k++) Add(want, CellRgb((uint8_t)model.cells[i][k].Char.AsciiChar, model.cells[i][k].Attributes));
        Resampler resampler;
        for (const uint32_t v : ResampledPicture(resampler, model, width, rows, upperShare)) Add(halves, v);
        areaAverage.assign(halves.size(), 0.0);
        for (const Share& s : shares)
            for (int c = 0; c < 3; c++) areaAverage[s.half * 3 + c] += s.ofHalf * want[s.cell * 3 + c];
    }
    static void Add(std::vector<double>& to, uint32_t rgb) {
        for (int shift : {16, 8, 0}) to.push_back(rgb >> shift & 255);
    }
    static double Distance(const double* a, const double* b) {
        return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    }
    // How far the console cells' mean colours over the half cells of a
    // picture are from their own: the worst and the mean.
    std::pair<double, double> CellErrors(const std::vector<double>& picture) const {
        std::vector<double> means(want.size(), 0.0);
        for (const Share& s : shares)
            for (int c = 0; c < 3; c++) means[s.cell * 3 + c] += s.area * picture[s.half * 3 + c];
        double worst = 0, sum = 0;
        for (size_t q = 0; q < want.size(); q += 3) {
            const double d = Distance(&means[q], &want[q]);
            worst = std::max(worst, d), sum += d;
        }
        return {worst, sum / (want.size() / 3)};
    }
    // The farthest a half cell is from its area average.
    double WorstTint() const {
        double worst = 0;
        for (size_t q = 0; q < halves.size(); q += 3) worst = std::max(worst, Distance(&halves[q], &areaAverage[q]));
        return worst;
    }
};

TEST(PlatformTerminalView, ResampledPictureKeepsEachConsoleCellsColour) {
    auto model = std::make_unique<ConsoleModel>();
    // Checkers of console cells, squares of a side in cells: of one attribute
    // in two glyphs.
    auto checker = [&](int side, WORD attribute, uint8_t one, uint8_t other) {
        for (int i = 0; i < 50; i++)
            for (int k = 0; k < 80; k++) {
                model->cells[i][k].Char.UnicodeChar = (i / side + k / side) % 2 ? one : other;
                model->cells[i][k].Attributes = attribute;
            }
    };
    struct Size {
        int width, rows;
        double upperShare;
    };
    for (const Size& s : {Size{120, 35, 8.0 / 17}, Size{200, 59, 8.0 / 17}, Size{432, 127, 8.0 / 17}}) {
        const std::string what = std::to_string(s.width) + " x " + std::to_string(s.rows);
        // Squares of 2 x 2 cells of nearby colours (light and medium shades
        // of light grey over white, 26 apart): every cell keeps its colour,
        // give or take the rounding, where the area average has some cells
        // more than 2 off.
        checker(2, 0xF7, 176, 177);
        const Resampled near(*model, s.width, s.rows, s.upperShare);
        EXPECT_LT(near.CellErrors(near.halves).first, 1.2) << what;
        EXPECT_GT(near.CellErrors(near.areaAverage).first, 2.0) << what;
        EXPECT_LE(near.WorstTint(), RESAMPLE_TINT_LIMIT + 1) << what;
        // A checker of single cells in green and blue cannot be kept within
        // the tint limit: it holds, and the cells still come out closer than
        // the area average has them.
        checker(1, 0x12, 219, 32);
        const Resampled far(*model, s.width, s.rows, s.upperShare);
        EXPECT_LE(far.WorstTint(), RESAMPLE_TINT_LIMIT + 1) << what;
        EXPECT_LT(far.CellErrors(far.halves).second, 0.95 * far.CellErrors(far.areaAverage).second) << what;
    }
    // One colour all over stays that colour, at any size.
    checker(1, 0x46, 177, 177);
    const uint32_t colour = CellRgb(177, 0x46);
    for (const Size& s : {Size{120, 35, 8.0 / 17}, Size{90, 26, 0.5}, Size{40, 12, 0.5}, Size{1, 50, 0.5},
                          Size{100, 1, 0.5}, Size{640, 188, 8.0 / 17}}) {
        Resampler resampler;
        const std::vector<uint32_t>& halves = ResampledPicture(resampler, *model, s.width, s.rows, s.upperShare);
        ASSERT_EQ(halves.size(), (size_t)s.width * s.rows * 2);
        for (const uint32_t v : halves) ASSERT_EQ(v, colour) << s.width << " x " << s.rows;
    }
}

// The 24-bit half-block frame, width x rows cells of 1 : 2, of a console
// whose cells are solid blue, or yellow where inB(row, column).
TerminalFrame TwoColourFrame(int width, int rows, const std::function<bool(int, int)>& inB) {
    TerminalLayout layout;
    layout.kind = ViewKind::Half;
    layout.area = {0, 0, width, rows};
    TerminalColourSupport colours;
    colours.depth = ColourDepth::Direct;
    auto model = std::make_unique<ConsoleModel>();
    for (int i = 0; i < 50; i++)
        for (int k = 0; k < 80; k++)
            model->cells[i][k].Char.UnicodeChar = 219, model->cells[i][k].Attributes = inB(i, k) ? 0x0E : 0x01;
    auto state = std::make_unique<TerminalViewState>();
    ComposeTerminalFrame(*model, layout, colours, false, width, rows, *state);
    return state->frame;
}

TEST(PlatformTerminalView, In24BitColourEdgesAtHalfAColumnShowInQuadrantBlocks) {
    // 120 x 25 cells of 1 : 2: half cells are console rows, and console
    // column 41 starts half way across terminal column 61, so the cells there
    // show both sides exactly in a quadrant block.
    const uint32_t a = CellRgb(219, 0x01), b = CellRgb(219, 0x0E);
    struct Case {
        const char* what;
        bool (*inB)(int row, int column);
        TerminalCell atEdge;  // terminal column 61, row 10 (console rows 20 and 21)
        TerminalCell leftOfIt;
    };
    const Case cases[] = {
        {"an edge down", [](int, int k) { return k >= 41; }, {221, a, b}, {219, a, ANY_COLOUR}},
        {"the lower right", [](int i, int k) { return k >= 41 && i == 21; }, {QUADRANT_LOWER_RIGHT, b, a}, {219, a, ANY_COLOUR}},
        {"the upper left", [](int i, int k) { return k < 41 && i == 20; }, {QUADRANT_UPPER_LEFT, b, a}, {223, b, a}},
        {"all but the upper left", [](int i, int k) { return !(k < 41 && i == 20); }, {QUADRANT_UPPER_LEFT, a, b}, {223, a, b}},
        {"a diagonal", [](int i, int k) { return (k < 41 && i == 20) || (k >= 41 && i == 21); }, {QUADRANT_DIAGONAL, b, a},
         {223, b, a}},
        {"an edge across", [](int i, int) { return i == 21; }, {223, a, b}, {223, a, b}},
    };
    for (const Case& c : cases) {
        const TerminalFrame frame = TwoColourFrame(120, 25, c.inB);
        const TerminalCell& edge = frame.cells[10 * 120 + 61];
        EXPECT_TRUE(edge == c.atEdge) << c.what << ": glyph " << edge.glyph << " in " << std::hex << edge.foreground << " over "
                                      << edge.background;
        EXPECT_TRUE(frame.cells[10 * 120 + 60] == c.leftOfIt) << c.what;
        // Every form of a two-colour cell sets both colours.
        const TerminalForms forms = FormsOf(edge, false, false, ColourDepth::Direct);
        for (int f = 0; f < forms.count; f++)
            if (edge.background != ANY_COLOUR) {
                EXPECT_EQ(forms.form[f].foreground, f ? edge.background : edge.foreground) << c.what;
                EXPECT_EQ(forms.form[f].background, f ? edge.foreground : edge.background) << c.what;
            }
    }
}

TEST(PlatformTerminalView, In24BitColourEdgesWithinACellShowInEighthBlocks) {
    // 100 x 40 cells of 1 : 2 over 80 x 50 console cells: a cell is 0.8
    // console columns by 1.25 console rows, so console edges fall a fifth,
    // a quarter, three quarters or four fifths of the way across or down a
    // cell; each shows in the eighth block whose edge is nearest, the part
    // on each side in its own side's colour (dark over light: no lit line).
    const uint32_t a = CellRgb(219, 0x01), b = CellRgb(219, 0x0E);
    struct Case {
        const char* what;
        int edge;     // the first console row (or column) in b
        bool across;  // an edge across (rows), or down (columns)
        int x, y;     // the cell it falls in
        uint16_t glyph;
    };
    const Case cases[] = {
        {"a fifth down", 4, true, 50, 3, LowerEighthsGlyph(6)},
        {"four fifths down", 6, true, 50, 4, LowerEighthsGlyph(2)},
        {"a quarter across", 1, false, 1, 20, LeftEighthsGlyph(2)},
        {"three quarters across", 3, false, 3, 20, LeftEighthsGlyph(6)},
    };
    for (const Case& c : cases) {
        const TerminalFrame frame = TwoColourFrame(100, 40, [&c](int i, int k) { return (c.across ? i : k) >= c.edge; });
        const TerminalCell& cell = frame.cells[(size_t)c.y * 100 + c.x];
        EXPECT_EQ(cell.glyph, c.glyph) << c.what;
        // The foreground is the lower or left part.
        const uint32_t inked = c.across ? b : a, other = c.across ? a : b;
        EXPECT_LT(RgbDistance(cell.foreground, inked), RgbDistance(cell.foreground, other)) << c.what;
        EXPECT_LT(RgbDistance(cell.background, other), RgbDistance(cell.background, inked)) << c.what;
    }
}

TEST(PlatformTerminalView, ColourSupportAndCodes) {
    struct Case {
        const char *term, *colourTerm;
        ColourDepth depth;
        bool dark;
        bool insideScreen = false;
    } cases[] = {
        {"xterm", nullptr, ColourDepth::Sixteen, false},
        // GNU screen shows no 24-bit colours, whatever COLORTERM leaked in.
        {"screen", "truecolor", ColourDepth::Sixteen, false, true},
        {"screen-256color", "truecolor", ColourDepth::Indexed, false, true},
        {"xterm-direct", nullptr, ColourDepth::Sixteen, false, true},
        {"xterm-256color", nullptr, ColourDepth::Indexed, false},
        {"tmux-256color", "truecolor", ColourDepth::Direct, false},
        {"screen", "24bit", ColourDepth::Direct, false},
        {"linux", nullptr, ColourDepth::Sixteen, true},
        {nullptr, nullptr, ColourDepth::Sixteen, false},
    };
    for (const Case& c : cases) {
        const TerminalColourSupport s = ColourSupportOf(c.term, c.colourTerm, c.insideScreen);
        EXPECT_EQ((int)s.depth, (int)c.depth) << (c.term ? c.term : "(none)");
        EXPECT_EQ(s.darkBackgrounds, c.dark) << (c.term ? c.term : "(none)");
    }
    EXPECT_TRUE(InsideScreen("screen", nullptr, nullptr));
    EXPECT_TRUE(InsideScreen("xterm-256color", "12345.pts-0.host", nullptr));
    EXPECT_FALSE(InsideScreen("screen-256color", nullptr, "/tmp/tmux-0/default,1,0"));  // tmux's TERM
    EXPECT_FALSE(InsideScreen("xterm", "", nullptr));
    // The console colours' cube and grey entries: exact for black, grey and
    // the bright colours, the 0x80 colours at level 135, light grey at 188.
    const uint32_t indexed[16] = {16, 18, 28, 30, 88, 90, 100, 250, 244, 21, 46, 51, 196, 201, 226, 231};
    for (int c = 0; c < 16; c++) {
        EXPECT_EQ(ConsoleColourCode(c, ColourDepth::Indexed), indexed[c]) << c;
        EXPECT_EQ(ConsoleColourCode(c, ColourDepth::Direct), ConsolePacked(c)) << c;
        EXPECT_EQ(ColourCodeRgb((uint32_t)c, ColourDepth::Sixteen), ConsolePacked(c)) << c;
    }
    // The encoder's 256-colour table is xterm's.
    for (int code = 16; code < 256; code++) EXPECT_EQ(ColourCodeRgb((uint32_t)code, ColourDepth::Indexed), XtermRgb(code)) << code;
    // Every code's SGR parameters are as long as the encoder counts them.
    for (ColourDepth depth : {ColourDepth::Sixteen, ColourDepth::Indexed, ColourDepth::Direct})
        for (uint32_t code : {0u, 7u, 8u, 15u, 16u, 99u, 100u, 255u, 0x0A0B0Cu, 0xFFFFFFu})
            for (bool background : {false, true}) {
                if ((depth == ColourDepth::Sixteen && code > 15) || (depth == ColourDepth::Indexed && code > 255)) continue;
                std::string sgr;
                AppendSgrColour(sgr, code, background, depth);
                EXPECT_EQ((int)sgr.size(), SgrColourBytes(code, background, depth)) << sgr;
            }
}

TEST(PlatformTerminalView, EveryBandRunsOnceBeforeRunBandsReturns) {
    // From a few counts, and from two threads at once (a frame composed
    // while another is).
    auto check = [](int count) {
        std::vector<std::atomic<int>> runs((size_t)count);
        RunBands(count, [&](int i, int) { runs[(size_t)i]++; });
        for (int i = 0; i < count; i++) EXPECT_EQ(runs[(size_t)i].load(), 1) << i << " of " << count;
    };
    for (int count : {0, 1, 2, 8, 33}) check(count);
    // Not spread: all on the calling thread, in order.
    std::vector<int> order;
    RunBands(5, [&](int i, int thread) { order.push_back(thread == 0 ? i : -1); }, false);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    std::thread other([&] {
        for (int n = 0; n < 50; n++) check(9);
    });
    for (int n = 0; n < 50; n++) check(7);
    other.join();
}

TEST(PlatformTerminalView, AFrameIsTheSameOnOneThreadOrSpreadOverSeveral) {
    // Bands start without the colours in effect whichever thread runs them,
    // and the 24-bit blocks add each band's share in order: a frame must not
    // depend on whether the last one was slow. Two frames of glyphs in
    // random colours, the second changing a third of the cells, so that
    // kept cells and the matchers' remembered colours count too.
    std::mt19937 random(7);
    auto model = std::make_unique<ConsoleModel>();
    auto scramble = [&](int share) {
        for (int y = 0; y < CONSOLE_ROWS; y++)
            for (int x = 0; x < CONSOLE_COLUMNS; x++)
                if ((int)(random() % 3) < share) {
                    static const uint8_t glyphs[] = {' ', 176, 177, 178, 219, 220, 223, 'o'};
                    model->cells[y][x].Char.AsciiChar = (char)glyphs[random() % 8];
                    model->cells[y][x].Attributes = (WORD)(random() % 256);
                }
    };
    for (const ColourDepth depth : {ColourDepth::Direct, ColourDepth::Indexed, ColourDepth::Sixteen})
        for (const auto& [columns, rows] : {std::pair{200, 60}, std::pair{480, 127}}) {
            TerminalView view;
            view.colours.depth = depth;
            auto one = std::make_unique<TerminalViewState>(), spread = std::make_unique<TerminalViewState>();
            auto screens = std::make_unique<TerminalScreen[]>(2);
            for (int i = 0; i < 2; i++) {
                screens[i].columns = columns, screens[i].rows = rows;
                screens[i].cellWidth = 8, screens[i].cellHeight = 17, screens[i].repeat = true;
            }
            random.seed(7);
            scramble(3);
            for (int frame = 0; frame < 2; frame++) {
                one->frameSeconds = 0, spread->frameSeconds = 1;
                std::string bytes[2];
                EncodeConsoleFrame(screens[0], *model, view, false, *one, bytes[0]);
                EncodeConsoleFrame(screens[1], *model, view, false, *spread, bytes[1]);
                ASSERT_TRUE(one->frame.cells == spread->frame.cells && bytes[0] == bytes[1])
                    << columns << " x " << rows << ", depth " << (int)depth << ", frame " << frame;
                scramble(1);
            }
        }
}

TEST(PlatformTerminalView, TwentyFourBitBlocksAreRememberedOnlyForTheSameCellsAndGrid) {
    // A frame sent in turns or held composes the same model again: its
    // blocks are kept. Another model, another grid, or a frame of another
    // kind in between (the loader's text) must not leave them stale.
    auto model = std::make_unique<ConsoleModel>();
    for (int y = 0; y < CONSOLE_ROWS; y++)
        for (int x = 0; x < CONSOLE_COLUMNS; x++) {
            model->cells[y][x].Char.AsciiChar = (char)(x % 3 ? 219 : 177);
            model->cells[y][x].Attributes = (WORD)((x + y) % 16 | ((x * y) % 8) << 4);
        }
    TerminalColourSupport colours;
    colours.depth = ColourDepth::Direct;
    const TerminalLayout half = ChooseTerminalLayout(120, 40, TerminalMode::Automatic, false, 0, 8, 17);
    const TerminalLayout text = ChooseTerminalLayout(120, 40, TerminalMode::Automatic, true, 0, 8, 17);
    const TerminalLayout smaller = ChooseTerminalLayout(100, 34, TerminalMode::Automatic, false, 0, 8, 17);
    auto fresh = [&](const TerminalLayout& layout) {
        auto state = std::make_unique<TerminalViewState>();
        ComposeTerminalFrame(*model, layout, colours, false, layout.area.width, layout.area.height, *state);
        return state->frame.cells;
    };
    auto state = std::make_unique<TerminalViewState>();
    auto compose = [&](const TerminalLayout& layout) {
        ComposeTerminalFrame(*model, layout, colours, false, 120, 40, *state);
        return state->frame.cells;
    };
    const std::vector<TerminalCell> first = compose(half);
    EXPECT_TRUE(compose(half) == first);
    compose(text);
    EXPECT_TRUE(compose(half) == first) << "after the loader's text";
    EXPECT_TRUE(compose(smaller) == fresh(smaller)) << "another grid";
    model->cells[20][40].Attributes ^= 0x1F;
    EXPECT_TRUE(compose(half) == fresh(half)) << "another model";
}

TEST(PlatformTerminalView, ShadesBlendByWhatTheTerminalDraws) {
    // A light shade shows a fifth of its foreground in xterm (not the
    // console's quarter), a medium one a half.
    const TerminalPalette console = ConsolePalette();
    EXPECT_EQ(TerminalCellRgb(CanonicalCell(176, 15, 0, false), ColourDepth::Sixteen, console), 0x333333u);
    EXPECT_EQ(TerminalCellRgb(CanonicalCell(178, 15, 0, false), ColourDepth::Sixteen, console), 0xCCCCCCu);
    EXPECT_EQ(TerminalCellRgb(CanonicalCell(177, 8, 0, false), ColourDepth::Sixteen, console), 0x404040u);
    // So the console's light shade of white over black (a quarter: 40 40 40)
    // shows exactly as a medium shade (of grey over black, or of two colours
    // that average to it), and a fifth of white as the light shade.
    CellMatcher matcher(ColourDepth::Sixteen, console, false);
    matcher.SetBytePrice(0);
    struct Case {
        uint32_t rgb;
        uint8_t glyph;
    } cases[] = {{CellRgb(176, 0x0F), 177}, {0x333333, 176}, {0x808080, 219}};
    for (const Case& c : cases) {
        TerminalCell look;
        uint32_t colours[2] = {UNKNOWN_COLOUR, UNKNOWN_COLOUR};
        matcher.Row(&c.rgb, &c.rgb, 1, nullptr, false, colours, &look);
        EXPECT_EQ(look.glyph, c.glyph) << std::hex << c.rgb;
        EXPECT_EQ(TerminalCellRgb(look, ColourDepth::Sixteen, console), c.rgb) << std::hex << c.rgb;
    }
}

TEST(PlatformTerminalView, ALookThatCostsBytesMustBeWorthThem) {
    // 256 colours: a row of dark red (95 0 0, code 52), then a red a little
    // lighter, which a light shade of 135 0 0 over 95 0 0 comes closer to
    // (103 0 0) but which costs another colour and glyph. At a price per byte
    // the cell stays in the colour in effect; at none it takes the closer
    // look. And a cell on screen that is close enough stays.
    const uint32_t red = 0x5F0000, lighter = 0x680000;
    const TerminalCell solid = CanonicalCell(219, 52, ANY_COLOUR, false);
    const TerminalCell shade = CanonicalCell(176, 88, 52, false);
    const TerminalCell shownShade[3] = {solid, solid, shade};
    const uint32_t upper[3] = {red, red, lighter};
    struct Case {
        float price;
        const TerminalCell* shown;
        TerminalCell last;
    } cases[] = {
        {1e-2f, nullptr, solid},
        {0, nullptr, shade},
        {1e-2f, shownShade, shade},  // on screen already: nothing to send
    };
    CellMatcher matcher(ColourDepth::Indexed, ConsolePalette(), false);
    for (const Case& c : cases) {
        matcher.SetBytePrice(c.price);
        TerminalCell row[3];
        uint32_t colours[2] = {UNKNOWN_COLOUR, UNKNOWN_COLOUR};
        matcher.Row(upper, upper, 3, c.shown, true, colours, row);
        EXPECT_TRUE(row[0] == solid && row[1] == solid) << c.price;
        EXPECT_TRUE(row[2] == c.last) << c.price << ": " << (int)row[2].glyph << " " << row[2].foreground << " "
                                      << row[2].background;
        // The error given up is less than the bytes saved are worth (about a
        // colour change and a glyph).
        if (c.price > 0 && !c.shown) {
            EXPECT_LT(matcher.Error(row[2], lighter, lighter) - matcher.Error(shade, lighter, lighter), c.price * 14);
        }
    }
}

TEST(PlatformTerminalView, WithoutBrightBackgroundsEveryCellHasADarkForm) {
    // Every console cell the demo can show, on a terminal whose backgrounds
    // are dark only: some form of it draws, and it is exact where an exact
    // form exists.
    for (uint8_t glyph : {(uint8_t)32, (uint8_t)176, (uint8_t)177, (uint8_t)178, (uint8_t)219, (uint8_t)'A'})
        for (int attribute = 0; attribute < 256; attribute++) {
            const TerminalCell cell = ConsoleCellLook(glyph, (WORD)attribute, ColourDepth::Sixteen, false, true);
            const TerminalForms forms = FormsOf(cell, false, true, ColourDepth::Sixteen);
            ASSERT_GT(forms.count, 0);
            for (int i = 0; i < forms.count; i++)
                ASSERT_TRUE(forms.form[i].background == ANY_COLOUR || forms.form[i].background < 8)
                    << (int)glyph << " " << attribute;
            const int f = attribute & 15, b = attribute >> 4;
            const bool exactExists = b < 8 || f == b || (glyph != 'A' && (f < 8 || glyph == 219 || glyph == 32));
            if (exactExists) {
                const TerminalCell exact = ConsoleCellLook(glyph, (WORD)attribute, ColourDepth::Sixteen, false, false);
                EXPECT_TRUE(cell == exact) << (int)glyph << " " << attribute;
            }
        }
}

// ---- governor ----

TEST(PlatformTerminalGovernor, TmuxAndSlowLinksGetSmallFramesAndLongerIntervals) {
    FrameGovernor fast;
    EXPECT_EQ(fast.Budget(), 0u);
    EXPECT_DOUBLE_EQ(fast.Sent(60000, 0.002, true), 0);  // the terminal took it quickly: no wait for the link
    EXPECT_EQ(fast.Budget(), 0u);

    FrameGovernor tmux;
    tmux.insideTmux = true;
    EXPECT_EQ(tmux.Budget(), SLOW_LINK_BUDGET);
    EXPECT_NEAR(tmux.Sent(5000, 0.0001, false), 5000 / TMUX_RATE, 1e-9);
    EXPECT_NEAR(tmux.Sent(30000, 0.0001, false), 30000 / TMUX_RATE, 1e-9);

    FrameGovernor slow;
    EXPECT_NEAR(slow.Sent(20000, 0.1, true), 0.1, 1e-9);  // 200 KB a second
    EXPECT_TRUE(slow.SlowLink());
    EXPECT_EQ(slow.Budget(), SLOW_LINK_BUDGET);
    // A link that keeps up for a while is fast again.
    for (int i = 0; i < 200; i++) slow.Sent(100, 0.0001, false);
    EXPECT_FALSE(slow.SlowLink());
    EXPECT_EQ(slow.Budget(), 0u);
}

// ---- decoder ----

struct Poll {
    std::string bytes;
    DWORD time;
    std::vector<std::pair<WORD, bool>> keys;  // virtual key, down
};

std::vector<std::pair<WORD, bool>> RunPoll(KeyDecoder& decoder, const std::string& bytes, DWORD time,
                                           TerminalReplies& replies) {
    std::vector<INPUT_RECORD> events;
    DecodeTerminalInput(decoder, bytes.data(), bytes.size(), time, events, replies);
    std::vector<std::pair<WORD, bool>> keys;
    for (const INPUT_RECORD& r : events) {
        EXPECT_EQ(r.EventType, KEY_EVENT);
        EXPECT_EQ(r.Event.KeyEvent.wRepeatCount, 1);
        keys.push_back({r.Event.KeyEvent.wVirtualKeyCode, r.Event.KeyEvent.bKeyDown != FALSE});
    }
    return keys;
}

void RunPolls(const char* name, bool kitty, const std::vector<Poll>& polls) {
    KeyDecoder decoder;
    decoder.kitty = kitty;
    TerminalReplies replies;
    for (size_t i = 0; i < polls.size(); i++) {
        EXPECT_EQ(RunPoll(decoder, polls[i].bytes, polls[i].time, replies), polls[i].keys) << name << ", poll " << i;
    }
}

TEST(PlatformTerminalDecoder, PressesAreReleasedAtTheNextPoll) {
    RunPolls("space", false, {{" ", 0, {{VK_SPACE, true}}}, {"", 1, {{VK_SPACE, false}}}, {"", 2, {}}});
    // Auto-repeat: each repeat is a new press after the release of the last.
    RunPolls("repeat", false,
             {{"  ", 0, {{VK_SPACE, true}, {VK_SPACE, true}}},
              {" ", 30, {{VK_SPACE, false}, {VK_SPACE, true}}},
              {"", 31, {{VK_SPACE, false}}}});
    RunPolls("F12", false, {{"\x1b[24~", 0, {{VK_F12, true}}}, {"", 1, {{VK_F12, false}}}});
}

TEST(PlatformTerminalDecoder, LoneEscapeWaitsForItsGrace) {
    RunPolls("lone ESC", false,
             {{"\x1b", 0, {}},
              {"", 10, {}},
              {"", ESCAPE_GRACE_MS, {{VK_ESCAPE, true}}},
              {"", ESCAPE_GRACE_MS + 1, {{VK_ESCAPE, false}}}});
    // The rest of a sequence within the grace completes it.
    RunPolls("split F12", false, {{"\x1b", 0, {}}, {"[2", 5, {}}, {"4~", 9, {{VK_F12, true}}}});
    // Two ESC presses in one read are two ESC keys.
    RunPolls("double ESC", false, {{"\x1b\x1b", 0, {{VK_ESCAPE, true}}}, {"", 100, {{VK_ESCAPE, false}, {VK_ESCAPE, true}}}});
    // An ESC left over from long ago does not swallow the next key.
    RunPolls("late", false, {{"\x1b", 0, {}}, {" ", 500, {{VK_ESCAPE, true}, {VK_SPACE, true}}}});
}

TEST(PlatformTerminalDecoder, KeysOfTheUsualSequences) {
    struct Case {
        const char* bytes;
        WORD key;
    } cases[] = {
        {"\r", VK_RETURN},     {"\t", VK_TAB},          {"\x7f", VK_BACK},      {"a", 'A'},
        {"Q", 'Q'},            {"7", '7'},              {"\x1b[A", VK_UP},      {"\x1b[1;5D", VK_LEFT},
        {"\x1bOP", VK_F1},     {"\x1b[15~", VK_F1 + 4}, {"\x1b[23~", VK_F1 + 10}, {"\x1b[[E", VK_F1 + 4},
        {"\x1b[5~", VK_PRIOR}, {"\x1b[3~", VK_DELETE},  {"\x1b[99x", VK_UNKNOWN_KEY}, {"\xc3\xa9", VK_UNKNOWN_KEY},
        {"\x1bx", 'X'},        {"\x03", 'C'},
    };
    for (const Case& c : cases) {
        KeyDecoder decoder;
        TerminalReplies replies;
        const auto keys = RunPoll(decoder, c.bytes, 0, replies);
        ASSERT_EQ(keys.size(), 1u) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(keys[0].first, c.key) << testing::PrintToString(std::string(c.bytes));
        EXPECT_TRUE(keys[0].second);
    }
}

TEST(PlatformTerminalDecoder, KittyReportsRealReleasesAndRepeats) {
    RunPolls("kitty space", true,
             {{"\x1b[32u", 0, {{VK_SPACE, true}}},
              {"", 1, {}},  // still down: no release made up
              {"\x1b[32;1:2u", 500, {{VK_SPACE, true}}},
              {"\x1b[32;1:3u", 600, {{VK_SPACE, false}}}});
    RunPolls("kitty ESC and F12", true,
             {{"\x1b[27u\x1b[27;1:3u", 0, {{VK_ESCAPE, true}, {VK_ESCAPE, false}}},
              {"\x1b[24;1:1~", 5, {{VK_F12, true}}},
              {"\x1b[24;1:3~", 9, {{VK_F12, false}}}});
}

TEST(PlatformTerminalDecoder, ProbeRepliesAndSignalKeys) {
    KeyDecoder decoder;
    TerminalReplies replies;
    EXPECT_TRUE(RunPoll(decoder, "\x1b[?2026;2$y\x1b[?0u\x1b[?62;22c", 0, replies).empty());
    EXPECT_EQ(replies.synchronizedOutput, 1);
    EXPECT_TRUE(replies.kittyKeyboard);
    EXPECT_TRUE(replies.deviceAttributes);

    TerminalReplies tmux;
    EXPECT_TRUE(RunPoll(decoder, "\x1b[?2026;0$y\x1b[?1;2c", 1, tmux).empty());
    EXPECT_EQ(tmux.synchronizedOutput, 0);
    EXPECT_FALSE(tmux.kittyKeyboard);

    // With the kitty protocol Ctrl-C is a key; the backend raises SIGINT for it.
    decoder.kitty = true;
    TerminalReplies ctrlC;
    RunPoll(decoder, "\x1b[99;5u", 2, ctrlC);
    EXPECT_EQ(ctrlC.signal, SIGINT);
}

TEST(PlatformTerminalDecoder, RepliesToColourGraphicsAndSizeQueries) {
    KeyDecoder decoder;
    decoder.replies = true;
    TerminalReplies replies;
    EXPECT_TRUE(RunPoll(decoder,
                        "\x1b]4;0;rgb:0000/0000/0000\x1b\\\x1b_Gi=31;OK\x1b\\\x1b[4;600;800t\x1b[6;15;8t"
                        "\x1b[?63;1;4;22c",
                        0, replies)
                    .empty());
    EXPECT_TRUE(replies.palette);
    EXPECT_TRUE(replies.kittyGraphics);
    EXPECT_TRUE(replies.sixel);
    EXPECT_EQ(replies.windowWidth, 800);
    EXPECT_EQ(replies.windowHeight, 600);
    EXPECT_EQ(replies.cellWidth, 8);
    EXPECT_EQ(replies.cellHeight, 15);
    // A reply cut between reads waits for its end; BEL ends one too.
    TerminalReplies cut;
    EXPECT_TRUE(RunPoll(decoder, "\x1b]4;0;rgb:00", 1, cut).empty());
    EXPECT_TRUE(RunPoll(decoder, "/00/00\a", 2, cut).empty());
    EXPECT_TRUE(cut.palette);
    // A refusal, and attributes without sixel.
    TerminalReplies refused;
    RunPoll(decoder, "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;22c", 3, refused);
    EXPECT_FALSE(refused.kittyGraphics);
    EXPECT_FALSE(refused.sixel);
    // Without probes out, ESC P is ALT+P as before.
    KeyDecoder keys;
    TerminalReplies none;
    const auto alt = RunPoll(keys, "\x1bP", 0, none);
    ASSERT_EQ(alt.size(), 1u);
    EXPECT_EQ(alt[0].first, 'P');
}

// OSC 4 replies: 1-4 hex digits a channel scaled to 8 bits, BEL or ST, one
// or more entries a reply; anything malformed reports nothing and is no key.
TEST(PlatformTerminalDecoder, PaletteRepliesInAnyDigitsAndNothingFromMalformedOnes) {
    const struct {
        const char* bytes;
        uint16_t known;
        int entry;
        uint32_t rgb;
    } cases[] = {
        {"\x1b]4;4;rgb:3030/4040/a0a0\x1b\\", 1u << 4, 4, 0x3040A0},
        {"\x1b]4;12;rgb:f/8/0\a", 1u << 12, 12, 0xFF8800},
        {"\x1b]4;1;rgb:80/7f/ff\a", 1u << 1, 1, 0x807FFF},
        {"\x1b]4;2;rgb:800/fff/000\a", 1u << 2, 2, 0x80FF00},
        {"\x1b]4;15;rgb:8000/0000/FFFF\x1b\\", 1u << 15, 15, 0x8000FF},
        {"\x1b]4;3;rgb:1111/2222/3333;5;rgb:ff/00/ff\a", (1u << 3) | (1u << 5), 5, 0xFF00FF},
        {"\x1b]4;3;rgb:11111/2222/3333\a", 0, 0, 0},    // five digits
        {"\x1b]4;3;rgb:12/34\a", 0, 0, 0},              // two channels
        {"\x1b]4;3;rgb:12/34/5g\a", 0, 0, 0},           // not hex
        {"\x1b]4;3;rgb:/34/56\a", 0, 0, 0},             // no digits
        {"\x1b]4;3;rgb:12/34/56/78\a", 0, 0, 0},        // four channels
        {"\x1b]4;16;rgb:12/34/56\a", 0, 0, 0},          // beyond 15
        {"\x1b]4;-1;rgb:12/34/56\a", 0, 0, 0},
        {"\x1b]4;3;#123456\a", 0, 0, 0},
        {"\x1b]4;3;?\a", 0, 0, 0},
        {"\x1b]4;;;;\a", 0, 0, 0},
        {"\x1b]4;3\a", 0, 0, 0},
        {"\x1b]10;rgb:ffff/ffff/ffff\a", 0, 0, 0},      // the foreground, not an entry
    };
    for (const auto& c : cases) {
        KeyDecoder decoder;
        decoder.replies = true;
        TerminalReplies replies;
        EXPECT_TRUE(RunPoll(decoder, c.bytes, 0, replies).empty()) << c.bytes + 1;
        EXPECT_EQ(replies.paletteKnown, c.known) << c.bytes + 1;
        if (c.known) {
            EXPECT_EQ(replies.paletteRgb[c.entry], c.rgb) << c.bytes + 1;
        }
    }
}

TEST(PlatformTerminalDecoder, ArbitraryBytesNeverPileUpOrBreakIt) {
    uint32_t seed = 99;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    // Bytes that start and continue sequences are drawn most often.
    const char alphabet[] = "\x1b\x1b\x1b[[[O;:?$0123456789~uAcyZ\x7f\r \xc3\xe2\x96\x80";
    for (bool kitty : {false, true}) {
        KeyDecoder decoder;
        decoder.kitty = kitty;
        DWORD now = 0;
        for (int poll = 0; poll < 20000; poll++) {
            std::string bytes;
            const int length = (int)next(12);
            for (int i = 0; i < length; i++) bytes += alphabet[next(sizeof alphabet - 1)];
            if (next(50) == 0) bytes += std::string(200, '1');  // an endless parameter run
            now += next(20);
            std::vector<INPUT_RECORD> events;
            TerminalReplies replies;
            DecodeTerminalInput(decoder, bytes.data(), bytes.size(), now, events, replies);
            for (const INPUT_RECORD& e : events) ASSERT_EQ(e.EventType, KEY_EVENT);
            ASSERT_LE(decoder.pending.size(), 80u);
            ASSERT_LE(decoder.releases.size(), 256u);
        }
    }
}

}  // namespace
