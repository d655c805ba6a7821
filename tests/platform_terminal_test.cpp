// platform_terminal_test.cpp - the terminal backend's encoder and key decoder, over byte buffers.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/terminal_codec.h"

namespace {

// ---- encoder ----

struct PlatformTerminalEncoder : ::testing::Test {
    std::unique_ptr<ConsoleModel> model = std::make_unique<ConsoleModel>();
    std::unique_ptr<TerminalScreen> screen = std::make_unique<TerminalScreen>();

    void SetUp() override {
        for (auto& row : model->cells)
            for (CHAR_INFO& cell : row) cell.Char.UnicodeChar = ' ', cell.Attributes = 7;
        model->cursor = {0, 0};
        model->cursorVisible = false;
        model->title = "Vorpaline";
    }
    std::string Encode() {
        std::string out;
        EncodeTerminalFrame(*screen, *model, out);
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
    // Invisible differences are no differences: a blank cell's foreground.
    Set(3, 3, ' ', 0x0C);
    Set(4, 3, 0, 0x07);
    EXPECT_EQ(Encode(), "");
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

TEST_F(PlatformTerminalEncoder, ConsoleColourBitsMapToSgrColours) {
    struct Case {
        WORD attribute;
        const char* sgr;
    } cases[] = {
        {0x10 | 1, "\x1b[34;44m"},  // console 1 is blue: SGR 34 / 44
        {0x40 | 4, "\x1b[31;41m"},  // console 4 is red: SGR 31 / 41
        {0x30 | 6, "\x1b[33;46m"},  // brown/yellow 6 -> 33, cyan 3 -> 46
        {0xC0 | 9, "\x1b[94;101m"}, // bright blue, bright red
        {0xF0 | 8, "\x1b[90;107m"},
    };
    for (const Case& c : cases) {
        screen = std::make_unique<TerminalScreen>();
        Encode();
        Set(0, 0, 178, c.attribute);
        EXPECT_EQ(Encode(), std::string("\x1b[H") + c.sgr + "\xe2\x96\x93") << c.attribute;
    }
}

TEST_F(PlatformTerminalEncoder, TrueColourSendsTheConsoleRgb) {
    screen->trueColour = true;
    Encode();
    Set(79, 49, 176, 0xC1);  // dark blue on bright red
    EXPECT_EQ(Encode(), "\x1b[50;80H\x1b[38;2;0;0;128;48;2;255;0;0m\xe2\x96\x91");
}

TEST_F(PlatformTerminalEncoder, ShortGapsAreRewrittenLongOnesSkipped) {
    Encode();
    for (int x = 0; x < 80; x++) Set(x, 2, ' ', 0x10);
    Encode();
    Set(5, 2, 177, 0x1E);
    Set(7, 2, 177, 0x1E);   // one unchanged blue space between: rewriting it is shorter than a move
    Set(30, 2, 177, 0x1E);  // far: a cursor move forward
    const std::string medium = "\xe2\x96\x92";
    EXPECT_EQ(Encode(), "\x1b[3;6H\x1b[93m" + medium + " " + medium + "\x1b[22C" + medium);
    // A shade glyph between costs as much as the move: the move is taken.
    Set(6, 2, 176, 0x1E);
    Encode();
    Set(5, 2, 178, 0x1E);
    Set(7, 2, 178, 0x1E);
    EXPECT_EQ(Encode(), "\x1b[3;6H\xe2\x96\x93\x1b[C\xe2\x96\x93");
}

TEST_F(PlatformTerminalEncoder, SmallTerminalClipsAndSynchronizedUpdatesAreWrapped) {
    screen->columns = 40;
    screen->rows = 20;
    screen->synchronized = true;
    const std::string first = Encode();
    EXPECT_EQ(first.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 8), "\x1b[?2026l");
    Set(50, 5, 219, 0x0F);
    Set(5, 30, 219, 0x0F);
    EXPECT_EQ(Encode(), "");  // both outside the terminal
    Set(39, 19, 219, 0x0F);
    EXPECT_EQ(Encode(), "\x1b[?2026h\x1b[20;40H\x1b[97m\xe2\x96\x88\x1b[?2026l");
    // A resize forgets everything: the next frame clears and repaints.
    screen->columns = 80;
    InvalidateTerminalScreen(*screen);
    const std::string repaint = Encode();
    EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos);
    size_t blocks = 0;
    for (size_t at = repaint.find("\xe2\x96\x88"); at != std::string::npos; at = repaint.find("\xe2\x96\x88", at + 1))
        blocks++;
    EXPECT_EQ(blocks, 2u);  // column 50 now shows; row 30 still does not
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

}  // namespace
