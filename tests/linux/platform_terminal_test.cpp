// platform_terminal_test.cpp - the terminal backend's encoder, render modes,
// governor and key decoder, over byte buffers. (What a terminal shows of the
// bytes is checked through a terminal emulator in platform_terminal_emulated_test.cpp.)
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/console_colours.h"
#include "platform/tty/input_decoder.h"
#include "platform/terminal/output.h"
#include "platform/terminal/view.h"

namespace {

// ---- encoder ----

struct PlatformTerminalEncoder : ::testing::Test {
    std::unique_ptr<ConsoleModel> model = std::make_unique<ConsoleModel>();
    std::unique_ptr<TerminalScreen> screen = std::make_unique<TerminalScreen>();
    TerminalView view;
    TerminalFrame scratch;

    void SetUp() override {
        for (auto& row : model->cells)
            for (CHAR_INFO& cell : row) cell.Char.UnicodeChar = ' ', cell.Attributes = 7;
        model->cursor = {0, 0};
        model->cursorVisible = false;
        model->title = "Vorpaline";
        view.mode = TerminalMode::Cells;
    }
    std::string Encode(bool* complete = nullptr) {
        std::string out;
        const bool all = EncodeConsoleFrame(*screen, *model, view, false, scratch, out);
        if (complete) *complete = all;
        return out;
    }
    void Set(int x, int y, uint8_t glyph, WORD attribute) {
        model->cells[y][x].Char.UnicodeChar = glyph;
        model->cells[y][x].Attributes = attribute;
    }
};

TEST_F(PlatformTerminalEncoder, FirstFrameRepaintsThenAnUnchangedFrameSendsNothing) {
    const std::string first = Encode();
    EXPECT_NE(first.find("\x1b]2;Vorpaline\a"), std::string::npos);
    EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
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
    // Unless the glyphs are to be kept as they are.
    view.literal = true;
    Encode();
    Set(7, 3, 176, 0x1E);
    EXPECT_EQ(Encode(), "\x1b[4;8H\x1b[93;44m\xe2\x96\x91");
}

TEST_F(PlatformTerminalEncoder, OneChangedCellIsOneMoveOneColourChangeOneGlyph) {
    Encode();
    Set(10, 5, 177, 0x1E);  // medium shade, bright yellow on blue
    EXPECT_EQ(Encode(), "\x1b[6;11H\x1b[93;44m\xe2\x96\x92");
    EXPECT_EQ(Encode(), "");
    // The next cell along needs no move, and no colour code for what is in effect.
    Set(11, 5, 219, 0x4E);  // full block: only its foreground shows
    EXPECT_EQ(Encode(), "\xe2\x96\x88");
}

TEST_F(PlatformTerminalEncoder, EachCellTakesTheFormWhoseColoursAreInEffect) {
    Encode();
    // Yellow over blue as a dark shade, then blue over yellow as a light
    // shade, the same to see: the second needs no colour code, nor the
    // medium shade, nor blue all over (a space on the blue in effect).
    Set(10, 5, 178, 0x1E);
    Set(11, 5, 176, 0xE1);
    Set(12, 5, 177, 0xE1);
    Set(13, 5, ' ', 0x10);  // blue all over
    EXPECT_EQ(Encode(), "\x1b[6;11H\x1b[93;44m\xe2\x96\x93\xe2\x96\x93\xe2\x96\x92 ");
    // A light shade of bright red over blue keeps its form: its background
    // is in effect, while the dark shade of blue over bright red would need both.
    Set(20, 7, 176, 0x1C);
    EXPECT_EQ(Encode(), "\x1b[8;21H\x1b[91m\xe2\x96\x91");
}

TEST_F(PlatformTerminalEncoder, ConsoleColourBitsMapToSgrColours) {
    struct Case {
        WORD attribute;
        const char* sgr;
    } cases[] = {
        {0x40 | 1, "\x1b[34;41m"},  // console 1 is blue: SGR 34, and 4 is red: 41
        {0x10 | 4, "\x1b[31;44m"},  // and the other way round
        {0x30 | 6, "\x1b[33;46m"},  // brown/yellow 6 -> 33, cyan 3 -> 46
        {0xC0 | 9, "\x1b[94;101m"}, // bright blue, bright red
        {0xF0 | 8, "\x1b[90;107m"},
    };
    view.literal = true;
    for (const Case& c : cases) {
        screen = std::make_unique<TerminalScreen>();
        Encode();
        Set(0, 0, 178, c.attribute);
        EXPECT_EQ(Encode(), std::string("\x1b[H") + c.sgr + "\xe2\x96\x93") << c.attribute;
    }
}

TEST_F(PlatformTerminalEncoder, TrueColourSendsTheConsoleRgbAnd256ColoursTheCubeOrGrey) {
    view.colours.depth = ColourDepth::Direct;
    Encode();
    Set(79, 49, 176, 0xC1);  // dark blue on bright red, which has an exact 256-colour entry
    EXPECT_EQ(Encode(), "\x1b[80G\x1b[38;2;0;0;128;48;5;196m\xe2\x96\x91");
    view.colours.depth = ColourDepth::Indexed;
    Set(79, 49, 176, 0x76);  // brown on light grey
    EXPECT_NE(Encode().find("\x1b[38;5;100;48;5;250m\xe2\x96\x91"), std::string::npos);
}

TEST_F(PlatformTerminalEncoder, ShortGapsAreRewrittenLongOnesSkipped) {
    Encode();
    for (int x = 0; x < 80; x++) Set(x, 2, ' ', 0x10);
    Encode();
    Set(5, 2, 177, 0x1E);
    Set(7, 2, 177, 0x1E);   // one unchanged blue space between: rewriting it is shorter than a move
    Set(30, 2, 177, 0x1E);  // far: a cursor move forward
    const std::string medium = "\xe2\x96\x92";
    // The cursor stands past the end of row 2, where only absolute moves are sure: to column 6.
    EXPECT_EQ(Encode(), "\x1b[6G\x1b[93m" + medium + " " + medium + "\x1b[22C" + medium);
    // A shade glyph between costs as much as the move: the move is taken. Two
    // columns back are two backspaces.
    Set(6, 2, 176, 0x1E);
    Encode();
    Set(5, 2, 178, 0x1E);
    Set(7, 2, 178, 0x1E);
    EXPECT_EQ(Encode(), "\b\b\xe2\x96\x93\x1b[C\xe2\x96\x93");
}

TEST_F(PlatformTerminalEncoder, CellsOutOfStepWithTheirNeighboursWaitForASecondPassAlongTheRow) {
    Encode();
    // Light shades alternating between bright green on red and yellow on blue:
    // one colour change for each pass, not one for each cell. The first pass
    // ends on the last cell, in the colours the second needs.
    for (int x = 10; x < 20; x++) Set(x, 3, 176, x % 2 ? 0x1E : 0x4A);
    const std::string light = "\xe2\x96\x91", skip = "\x1b[C";
    std::string first = "\x1b[4;11H\x1b[92;41m" + light, second = "\x1b[9D" + light;
    for (int i = 0; i < 4; i++) first += skip + light, second += i < 3 ? skip + light : "";
    EXPECT_EQ(Encode(), first + "\x1b[93;44m" + light + second);
}

TEST_F(PlatformTerminalEncoder, RunsOfOneGlyphAreRepeatedWhereTheTerminalCan) {
    Encode();
    for (int x = 10; x < 30; x++) Set(x, 4, 177, 0x1E);
    Set(30, 4, 176, 0x1E);
    Set(31, 4, 176, 0x1E);
    const std::string medium = "\xe2\x96\x92", light = "\xe2\x96\x91";
    std::string twenty;
    for (int i = 0; i < 20; i++) twenty += medium;
    EXPECT_EQ(Encode(), "\x1b[5;11H\x1b[93;44m" + twenty + light + light);
    screen->repeat = true;
    for (int x = 10; x < 32; x++) Set(x, 6, 177, 0x1E);
    Set(32, 6, 176, 0x1E);
    Set(33, 6, 176, 0x1E);
    // Twenty-one more of the same as CSI 21 b; one more light shade costs as much either way.
    EXPECT_EQ(Encode(), "\x1b[7;11H" + medium + "\x1b[21b" + light + light);
}

TEST_F(PlatformTerminalEncoder, TextCursorShowsWhereTheModelHasIt) {
    model->cursorVisible = true;
    model->cursor = {38, 1};
    const std::string first = Encode();
    EXPECT_EQ(first.substr(first.size() - 13), "\x1b[2;39H\x1b[?25h");
    EXPECT_EQ(Encode(), "");
    model->cursorVisible = false;
    EXPECT_EQ(Encode(), "\x1b[?25l");
    model->title = "Vorpaline - 60 FPS";
    EXPECT_EQ(Encode(), "\x1b]2;Vorpaline - 60 FPS\a");
}

TEST_F(PlatformTerminalEncoder, EveryGlyphIsValidUtf8AndZeroIsASpace) {
    EXPECT_STREQ(Cp437Utf8(0), " ");
    EXPECT_STREQ(Cp437Utf8('A'), "A");
    EXPECT_STREQ(Cp437Utf8(219), "\xe2\x96\x88");
    EXPECT_STREQ(Cp437Utf8(130), "\xc3\xa9");  // e acute
    for (int g = 0; g < 256; g++) {
        const std::string s = Cp437Utf8((uint8_t)g);
        ASSERT_FALSE(s.empty()) << g;
        for (unsigned char c : s) ASSERT_TRUE(c >= 0x20 && c != 0x7F) << g;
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
    const std::string out = Encode();
    EXPECT_NE(out.find("The terminal is too small for Vorpaline."), std::string::npos);
    EXPECT_NE(out.find("It needs 80 x 50; this one is 60 x 20."), std::string::npos);
    EXPECT_EQ(out.find("\xe2\x96"), std::string::npos);  // no picture
    Set(5, 5, 177, 0x1E);
    EXPECT_EQ(Encode(), "");  // the show goes on unseen
    view.mode = TerminalMode::Automatic;
    EXPECT_NE(Encode().find("It needs 80 x 24; this one is 60 x 20."), std::string::npos);
}

// ---- render modes ----

TEST(PlatformTerminalView, LayoutForEachSizeAndMode) {
    struct Case {
        int columns, rows;
        TerminalMode mode;
        bool text;
        int cursorRow;
        ViewKind kind;
        TerminalRect area;
        int firstRow, neededRows;
    } cases[] = {
        {80, 50, TerminalMode::Automatic, false, 0, ViewKind::Cells, {0, 0, 80, 50}, 0, 50},
        {200, 60, TerminalMode::Automatic, false, 0, ViewKind::Cells, {60, 5, 80, 50}, 0, 50},
        {80, 49, TerminalMode::Automatic, false, 0, ViewKind::Half, {0, 12, 80, 25}, 0, 24},
        {120, 40, TerminalMode::Automatic, false, 0, ViewKind::Half, {20, 7, 80, 25}, 0, 24},
        {80, 25, TerminalMode::Automatic, false, 0, ViewKind::Half, {0, 0, 80, 25}, 0, 24},
        {80, 24, TerminalMode::Automatic, false, 0, ViewKind::Half, {0, 0, 80, 24}, 1, 24},
        {81, 24, TerminalMode::Automatic, false, 0, ViewKind::Half, {0, 0, 80, 24}, 1, 24},
        {79, 50, TerminalMode::Automatic, false, 0, ViewKind::TooSmall, {}, 0, 24},
        {80, 23, TerminalMode::Automatic, false, 0, ViewKind::TooSmall, {}, 0, 24},
        {120, 40, TerminalMode::Cells, false, 0, ViewKind::TooSmall, {}, 0, 50},
        {200, 60, TerminalMode::Half, false, 0, ViewKind::Half, {60, 17, 80, 25}, 0, 24},
        // The loader's text: glyph cells where the picture will be, scrolled to the cursor.
        {80, 24, TerminalMode::Automatic, true, 8, ViewKind::Cells, {0, 0, 80, 24}, 0, 24},
        {80, 24, TerminalMode::Automatic, true, 40, ViewKind::Cells, {0, 0, 80, 24}, 17, 24},
        {120, 40, TerminalMode::Automatic, true, 49, ViewKind::Cells, {20, 7, 80, 25}, 25, 24},
        {200, 60, TerminalMode::Automatic, true, 49, ViewKind::Cells, {60, 5, 80, 50}, 0, 50},
    };
    for (const Case& c : cases) {
        const TerminalLayout l = ChooseTerminalLayout(c.columns, c.rows, c.mode, c.text, c.cursorRow);
        const std::string what = std::to_string(c.columns) + " x " + std::to_string(c.rows) + " mode " +
                                 std::to_string((int)c.mode) + (c.text ? " text" : "");
        EXPECT_EQ((int)l.kind, (int)c.kind) << what;
        EXPECT_EQ(l.neededColumns, 80) << what;
        EXPECT_EQ(l.neededRows, c.neededRows) << what;
        if (c.kind == ViewKind::TooSmall) continue;
        EXPECT_TRUE(l.area == c.area) << what << ": " << l.area.x << "," << l.area.y << " " << l.area.width << " x "
                                      << l.area.height;
        EXPECT_EQ(l.firstRow, c.firstRow) << what;
    }
}

TEST(PlatformTerminalView, ColourSupportAndCodes) {
    struct Case {
        const char *term, *colourTerm;
        ColourDepth depth;
        bool dark;
    } cases[] = {
        {"xterm", nullptr, ColourDepth::Sixteen, false},
        {"xterm-256color", nullptr, ColourDepth::Indexed, false},
        {"tmux-256color", "truecolor", ColourDepth::Direct, false},
        {"screen", "24bit", ColourDepth::Direct, false},
        {"linux", nullptr, ColourDepth::Sixteen, true},
        {nullptr, nullptr, ColourDepth::Sixteen, false},
    };
    for (const Case& c : cases) {
        const TerminalColourSupport s = ColourSupportOf(c.term, c.colourTerm);
        EXPECT_EQ((int)s.depth, (int)c.depth) << (c.term ? c.term : "(none)");
        EXPECT_EQ(s.darkBackgrounds, c.dark) << (c.term ? c.term : "(none)");
    }
    // The console colours' cube and grey entries: exact for black, grey and
    // the bright colours, the 0x80 colours at level 135, light grey at 188.
    const uint32_t indexed[16] = {16, 18, 28, 30, 88, 90, 100, 250, 244, 21, 46, 51, 196, 201, 226, 231};
    for (int c = 0; c < 16; c++) {
        EXPECT_EQ(ConsoleColourCode(c, ColourDepth::Indexed), indexed[c]) << c;
        EXPECT_EQ(ConsoleColourCode(c, ColourDepth::Direct), ConsoleRgb(c)) << c;
    }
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

TEST(PlatformTerminalView, WithoutBrightBackgroundsEveryCellHasADarkForm) {
    // Every console cell the demo can show, on a terminal whose backgrounds
    // are dark only: some form of it draws, and it is exact where an exact
    // form exists.
    for (uint8_t glyph : {(uint8_t)32, (uint8_t)176, (uint8_t)177, (uint8_t)178, (uint8_t)219, (uint8_t)'A'})
        for (int attribute = 0; attribute < 256; attribute++) {
            const TerminalCell cell = ConsoleCellLook(glyph, (WORD)attribute, ColourDepth::Sixteen, false, true);
            const TerminalForms forms = FormsOf(cell, false, true);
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
    EXPECT_DOUBLE_EQ(fast.Sent(60000, 0.002, true), FRAME_SECONDS);  // the terminal took it quickly
    EXPECT_EQ(fast.Budget(), 0u);

    FrameGovernor tmux;
    tmux.insideTmux = true;
    EXPECT_EQ(tmux.Budget(), SLOW_LINK_BUDGET);
    EXPECT_DOUBLE_EQ(tmux.Sent(5000, 0.0001, false), FRAME_SECONDS);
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
