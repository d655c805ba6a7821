// platform_terminal_test.cpp - the terminal backend's encoder and key decoder, over byte buffers.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/console_colours.h"
#include "platform/terminal/terminal_codec.h"

namespace {

// ---- encoder ----

struct PlatformTerminalEncoder : ::testing::Test {
    // The model is what should be visible; the screen is the encoder's record of what the terminal
    // already shows. Replacing the screen with a new one forces a full repaint.
    std::unique_ptr<ConsoleModel> model = std::make_unique<ConsoleModel>();
    std::unique_ptr<TerminalScreen> screen = std::make_unique<TerminalScreen>();

    // Starts from grey-on-black blanks with the cursor hidden, so the exact byte strings expected
    // below hold no cursor codes.
    void SetUp() override {
        for (auto& row : model->cells)
            for (CHAR_INFO& cell : row) cell.Char.UnicodeChar = ' ', cell.Attributes = 7;
        model->cursor = {0, 0};
        model->cursorVisible = false;
        model->title = "Vorpaline";
    }
    // Returns the bytes of this frame alone and brings the screen up to date. Tests therefore call
    // it once to get the first repaint out of the way and then compare the next result exactly.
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
    // Invisible differences are no differences: a blank cell's foreground,
    // or a full block in place of a blank of the same colour.
    Set(3, 3, ' ', 0x0C);
    // Glyph 0 is drawn as a blank, and the shade at column 6 has equal foreground and background,
    // so each of these cells is still plain black.
    Set(4, 3, 0, 0x07);
    Set(5, 3, 219, 0x00);
    Set(6, 3, 177, 0x00);
    EXPECT_EQ(Encode(), "");
}

TEST_F(PlatformTerminalEncoder, OneChangedCellIsOneMoveOneColourChangeOneGlyph) {
    Encode();
    Set(10, 5, 177, 0x1E);  // medium shade, bright yellow on blue
    // Positions count from 1 on the wire: row 5, column 10 becomes 6;11. Foreground 14 is 8 + 6,
    // and 6 with its outer bits swapped is 3, giving 93.
    EXPECT_EQ(Encode(), "\x1b[6;11H\x1b[93;44m\xe2\x96\x92");
    EXPECT_EQ(Encode(), "");
    // The next cell along needs no move, and no colour code for what is in effect.
    Set(11, 5, 219, 0x4E);  // full block: only its foreground shows
    // Foreground 14 is already in effect and the block hides its background 4, so the three glyph
    // bytes are enough.
    EXPECT_EQ(Encode(), "\xe2\x96\x88");
}

// The console has blue in bit 0 and red in bit 2, SGR the reverse, and bit 3 selects the bright
// ranges from 90 and 100. So 0xC9 has foreground 8 + 1, sent as 94, and background 8 + 4, sent as
// 101.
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
    for (const Case& c : cases) {
        // A new screen makes the first Encode a full repaint that ends on black blanks. Each case
        // then differs from the colours in effect in both halves, so both codes must appear.
        screen = std::make_unique<TerminalScreen>();
        Encode();
        Set(0, 0, 178, c.attribute);
        EXPECT_EQ(Encode(), std::string("\x1b[H") + c.sgr + "\xe2\x96\x93") << c.attribute;
    }
}

TEST_F(PlatformTerminalEncoder, TrueColourSendsTheConsoleRgb) {
    // With this flag the colours go out as 38;2 and 48;2 triples in one sequence instead of the
    // 16-colour codes.
    screen->trueColour = true;
    Encode();
    Set(79, 49, 176, 0xC1);  // dark blue on bright red
    EXPECT_EQ(Encode(), "\x1b[50;80H\x1b[38;2;0;0;128;48;2;255;0;0m\xe2\x96\x91");
}

TEST_F(PlatformTerminalEncoder, ShortGapsAreRewrittenLongOnesSkipped) {
    Encode();
    // Puts a blue row on the terminal first. Blue is then the background in effect, and the next
    // frame needs only the foreground code 93.
    for (int x = 0; x < 80; x++) Set(x, 2, ' ', 0x10);
    Encode();
    Set(5, 2, 177, 0x1E);
    Set(7, 2, 177, 0x1E);   // one unchanged blue space between: rewriting it is shorter than a move
    Set(30, 2, 177, 0x1E);  // far: a cursor move forward
    const std::string medium = "\xe2\x96\x92";
    // After column 7 is written the cursor stands at 8, so reaching column 30 takes a move of 22.
    // The blank at column 6 costs one byte, against three for the shortest move.
    EXPECT_EQ(Encode(), "\x1b[3;6H\x1b[93m" + medium + " " + medium + "\x1b[22C" + medium);
    // A shade glyph between costs as much as the move: the move is taken.
    Set(6, 2, 176, 0x1E);
    Encode();
    Set(5, 2, 178, 0x1E);
    Set(7, 2, 178, 0x1E);
    // The shade between takes three bytes of UTF-8, the same as the move, and the tie goes to the
    // move. No colour code appears because 0x1E is still in effect.
    EXPECT_EQ(Encode(), "\x1b[3;6H\xe2\x96\x93\x1b[C\xe2\x96\x93");
}

TEST_F(PlatformTerminalEncoder, SmallTerminalClipsAndSynchronizedUpdatesAreWrapped) {
    screen->columns = 40;
    screen->rows = 20;
    screen->synchronized = true;
    const std::string first = Encode();
    // rfind with position 0 can match only at the start, so this checks that the update opens
    // before anything else is sent.
    EXPECT_EQ(first.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 8), "\x1b[?2026l");
    Set(50, 5, 178, 0x0F);
    Set(5, 30, 178, 0x0F);
    // A frame with nothing to show sends no synchronized-update wrapper either.
    EXPECT_EQ(Encode(), "");  // both outside the terminal
    Set(39, 19, 178, 0x0F);
    EXPECT_EQ(Encode(), "\x1b[?2026h\x1b[20;40H\x1b[97m\xe2\x96\x93\x1b[?2026l");
    // A resize forgets everything: the next frame clears and repaints.
    screen->columns = 80;
    // After a resize the terminal's contents can't be relied on, so the record of them has to be
    // dropped along with the new width.
    InvalidateTerminalScreen(*screen);
    const std::string repaint = Encode();
    EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos);
    size_t blocks = 0;
    for (size_t at = repaint.find("\xe2\x96\x93"); at != std::string::npos; at = repaint.find("\xe2\x96\x93", at + 1))
        blocks++;
    EXPECT_EQ(blocks, 2u);  // column 50 now shows; row 30 still does not
}

TEST_F(PlatformTerminalEncoder, TextCursorShowsWhereTheModelHasIt) {
    model->cursorVisible = true;
    model->cursor = {38, 1};
    const std::string first = Encode();
    // The 13 bytes are the 7 of the move and the 6 of the show code. They come last because
    // drawing cells moves the same cursor.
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
        // Glyph numbers below 32 must come out as printable characters. Glyph 27 sent as it stands
        // would be an ESC, and the terminal would take what follows as a command.
        for (unsigned char c : s) ASSERT_TRUE(c >= 0x20 && c != 0x7F) << g;
    }
}

// A small terminal that understands what the encoder sends, to check that
// any series of frames leaves the screen showing the model.
struct MiniTerminal {
    int columns, rows;
    // Cells are stored row by row at y * columns + x, each glyph as its UTF-8 bytes.
    std::vector<std::string> glyphs;
    // -1 means no colour was ever set. No model colour equals it, so a cell the encoder forgot to
    // paint fails the comparison in ExpectShows.
    std::vector<int> foregrounds, backgrounds;
    int x = 0, y = 0, foreground = -1, background = -1;

    MiniTerminal(int c, int r) : columns(c), rows(r), glyphs(c * r, " "), foregrounds(c * r, -1), backgrounds(c * r, -1) {}

    // Swaps bits 0 and 2 to get from SGR order to console order: 1 (red) becomes 4, and 3 (yellow)
    // becomes 6.
    static int FromAnsi(int a) { return ((a & 1) << 2) | (a & 2) | ((a & 4) >> 2); }
    static int FromRgb(int r, int g, int b) {
        for (int i = 0; i < 16; i++)
            if (ConsoleColours[i].red == r && ConsoleColours[i].green == g && ConsoleColours[i].blue == b) return i;
        // A colour outside the table gets a number no cell can have, so it fails later in
        // ExpectShows, where the position is reported.
        return -2;
    }
    // Parameters act from left to right, and several colours may share one sequence.
    void Sgr(const std::vector<int>& p) {
        for (size_t i = 0; i < p.size(); i++) {
            const int v = p[i];
            if (v == 0) foreground = background = -1;
            else if (v >= 30 && v <= 37) foreground = FromAnsi(v - 30);
            else if (v >= 90 && v <= 97) foreground = 8 + FromAnsi(v - 90);
            else if (v >= 40 && v <= 47) background = FromAnsi(v - 40);
            else if (v >= 100 && v <= 107) background = 8 + FromAnsi(v - 100);
            else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
                (v == 38 ? foreground : background) = FromRgb(p[i + 2], p[i + 3], p[i + 4]);
                // Skips the 2 and the three components; the loop's own step passes the 38 or 48.
                // In 38;2;0;0;128;48;2;255;0;0 the index goes from 0 to 5, where the background
                // starts.
                i += 4;
            } else
                ADD_FAILURE() << "unexpected SGR " << v;
        }
    }
    // Interprets the stream byte by byte and keeps cursor, colours and cells between calls, so a
    // mistake in one frame can still show in a later one. Sequences it doesn't know are failures,
    // not ignored.
    void Feed(const std::string& bytes) {
        size_t i = 0;
        while (i < bytes.size()) {
            const unsigned char c = (unsigned char)bytes[i];
            if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == ']') {
                // A title runs up to its BEL and draws nothing.
                i = bytes.find('\a', i) + 1;
            } else if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                size_t j = i + 2;
                std::string params;
                while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '?') || bytes[j] == '$')) params += bytes[j++];
                const char final = bytes[j];
                i = j + 1;
                // Private modes such as synchronized updates and cursor visibility change no cell,
                // so they are passed over.
                if (!params.empty() && params[0] == '?') continue;
                std::vector<int> p;
                size_t at = 0;
                // With <= an empty parameter string still gives one field of 0, so p is never
                // empty and p[0] below can be read. A bare ESC [ H thus yields {0} and goes to the
                // top left.
                while (at <= params.size()) {
                    const size_t end = params.find(';', at);
                    const std::string field = params.substr(at, end == std::string::npos ? std::string::npos : end - at);
                    p.push_back(field.empty() ? 0 : atoi(field.c_str()));
                    if (end == std::string::npos) break;
                    at = end + 1;
                }
                if (final == 'H') {
                    // Turns 1-based positions into 0-based ones, with a missing or zero value
                    // meaning the first: 6;11 gives y = 5, x = 10.
                    y = p.size() > 0 && p[0] > 0 ? p[0] - 1 : 0;
                    x = p.size() > 1 && p[1] > 0 ? p[1] - 1 : 0;
                } else if (final == 'C') {
                    x += p[0] > 0 ? p[0] : 1;
                } else if (final == 'm') {
                    Sgr(p);
                } else if (final == 'J') {
                    // The cleared cells take the colours in effect at that moment, so a clear sent
                    // under the wrong background is noticed.
                    for (int k = 0; k < columns * rows; k++) glyphs[k] = " ", foregrounds[k] = foreground, backgrounds[k] = background;
                } else {
                    ADD_FAILURE() << "unexpected sequence " << final;
                }
            } else if (c == '\r') {
                x = 0, i++;
            } else if (c == '\n') {
                y++, i++;
            } else {
                // The lead byte gives the length of the character. Four-byte forms are not
                // handled.
                const size_t length = c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                ASSERT_TRUE(x >= 0 && x < columns && y >= 0 && y < rows) << "write outside at " << x << "," << y;
                glyphs[y * columns + x] = bytes.substr(i, length);
                foregrounds[y * columns + x] = foreground;
                backgrounds[y * columns + x] = background;
                // In the last column the cursor stays put, so the encoder has to send a move to
                // get to the next row.
                if (x < columns - 1) x++;  // autowrap is off
                i += length;
            }
        }
    }
    // Compares only the area that model and terminal share. A smaller terminal clips the model,
    // and cells beyond the model's 80 x 50 are not looked at.
    void ExpectShows(const ConsoleModel& model, const char* what) {
        for (int row = 0; row < rows && row < CONSOLE_ROWS; row++)
            for (int column = 0; column < columns && column < CONSOLE_COLUMNS; column++) {
                const CHAR_INFO& cell = model.cells[row][column];
                const uint8_t glyph = (uint8_t)cell.Char.AsciiChar;
                const int foreground = cell.Attributes & 15, background = (cell.Attributes >> 4) & 15;
                const int k = row * columns + column;
                // One colour all over: a space in it or a full block in it.
                int solid = -1;
                // A blank shows only its background. The next line covers the full block and equal
                // colours, which show only the foreground.
                if (glyph == 0 || glyph == 32 || glyph == 255) solid = background;
                if (glyph == 219 || foreground == background) solid = foreground;
                if (solid >= 0) {
                    // The encoder may draw a solid cell either way. Glyph 219 with 0x4E passes as
                    // a full block in colour 14 or as a space on background 14.
                    const bool shown = (glyphs[k] == " " && backgrounds[k] == solid) ||
                                       (glyphs[k] == Cp437Utf8(219) && foregrounds[k] == solid);
                    ASSERT_TRUE(shown) << what << " at " << column << "," << row;
                    continue;
                }
                ASSERT_EQ(glyphs[k], Cp437Utf8(glyph)) << what << " at " << column << "," << row;
                ASSERT_EQ(foregrounds[k], foreground) << what << " at " << column << "," << row;
                ASSERT_EQ(backgrounds[k], background) << what << " at " << column << "," << row;
            }
    }
};

TEST_F(PlatformTerminalEncoder, AnySeriesOfFramesLeavesTheTerminalShowingTheModel) {
    // One terminal the size of the console, one wider but shorter, and one narrower but taller, so
    // clipping is tried in each direction.
    const int sizes[][2] = {{80, 50}, {120, 40}, {37, 61}};
    // The fixed seed makes every run draw the same frames, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are shifted out
        // before the modulo.
        return (seed >> 8) % n;
    };
    const uint8_t glyphs[] = {0, 32, 176, 177, 178, 219, 'A', 255, 220};
    for (const auto& size : sizes)
        for (bool trueColour : {false, true}) {
            // Screen and MiniTerminal start afresh together, since the encoder's record must match
            // what the terminal shows. The model carries over from the previous size.
            screen = std::make_unique<TerminalScreen>();
            screen->columns = size[0], screen->rows = size[1], screen->trueColour = trueColour;
            MiniTerminal terminal(size[0], size[1]);
            for (int frame = 0; frame < 40; frame++) {
                // Some frames change everything, most change a few cells or runs.
                const int changes = frame % 10 == 0 ? 4000 : (int)next(60);
                for (int c = 0; c < changes; c++) {
                    const int x = frame % 10 == 0 ? c % 80 : (int)next(80), y = frame % 10 == 0 ? c / 80 : (int)next(50);
                    const int run = 1 + (int)next(4);
                    // Runs of up to four cells stop at the right edge. About a third of the cells
                    // get 0x1E, so neighbours often share colours and the encoder's savings are
                    // exercised.
                    for (int k = 0; k < run && x + k < 80; k++)
                        Set(x + k, y, glyphs[next(sizeof glyphs)], (WORD)(next(3) == 0 ? 0x1E : next(256)));
                }
                model->cursorVisible = next(4) == 0;
                model->cursor = {(SHORT)next(80), (SHORT)next(50)};
                // Forces a repaint in mid-series, over a terminal that still shows the old frame.
                if (frame == 25) InvalidateTerminalScreen(*screen);
                terminal.Feed(Encode());
                terminal.ExpectShows(*model, trueColour ? "24-bit" : "16 colours");
                // The cursor is compared only when it is visible and inside the terminal; a
                // clipped one has no defined place to be.
                if (model->cursorVisible && model->cursor.X < size[0] && model->cursor.Y < size[1]) {
                    EXPECT_EQ(terminal.x, model->cursor.X);
                    EXPECT_EQ(terminal.y, model->cursor.Y);
                }
            }
        }
}

// ---- decoder ----

struct Poll {
    // One call of the decoder: the bytes that arrived, the clock in milliseconds, and the key
    // events expected from just that call.
    std::string bytes;
    DWORD time;
    std::vector<std::pair<WORD, bool>> keys;  // virtual key, down
};

// Decodes one batch and reduces its events to key and direction, so that a whole poll can be
// compared at once. The checks are EXPECTs because a fatal ASSERT can't be used in a function that
// returns a value.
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

// One decoder serves all the polls, so unfinished sequences and keys awaiting release carry over
// from one to the next. Each call of RunPolls starts with a new one.
void RunPolls(const char* name, bool kitty, const std::vector<Poll>& polls) {
    KeyDecoder decoder;
    decoder.kitty = kitty;
    TerminalReplies replies;
    for (size_t i = 0; i < polls.size(); i++) {
        EXPECT_EQ(RunPoll(decoder, polls[i].bytes, polls[i].time, replies), polls[i].keys) << name << ", poll " << i;
    }
}

TEST(PlatformTerminalDecoder, PressesAreReleasedAtTheNextPoll) {
    // A plain terminal reports no key releases, so the decoder makes one up in the following poll,
    // even when that poll brings no bytes. The third poll shows that it does so only once.
    RunPolls("space", false, {{" ", 0, {{VK_SPACE, true}}}, {"", 1, {{VK_SPACE, false}}}, {"", 2, {}}});
    // Auto-repeat: each repeat is a new press after the release of the last.
    RunPolls("repeat", false,
             {{"  ", 0, {{VK_SPACE, true}, {VK_SPACE, true}}},
              {" ", 30, {{VK_SPACE, false}, {VK_SPACE, true}}},
              {"", 31, {{VK_SPACE, false}}}});
    RunPolls("F12", false, {{"\x1b[24~", 0, {{VK_F12, true}}}, {"", 1, {{VK_F12, false}}}});
}

// ESC is a key and also the first byte of longer sequences, so it is held back until more bytes or
// the time settle it. In the double case the second ESC settles the first at once and then waits
// itself.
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
    // A new decoder for each case keeps the made-up release of one key out of the next.
    for (const Case& c : cases) {
        KeyDecoder decoder;
        TerminalReplies replies;
        const auto keys = RunPoll(decoder, c.bytes, 0, replies);
        // Exactly one event also means that modifiers, two-byte characters and unknown sequences
        // are taken whole: ESC [ 99 x is one unknown key, not an ESC followed by four characters.
        ASSERT_EQ(keys.size(), 1u) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(keys[0].first, c.key) << testing::PrintToString(std::string(c.bytes));
        EXPECT_TRUE(keys[0].second);
    }
}

TEST(PlatformTerminalDecoder, KittyReportsRealReleasesAndRepeats) {
    // The number after the colon is the event type: 1 press, 2 repeat, 3 release; without it the
    // event is a press. A repeat is passed on as another press.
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
    // Three replies in a single read: mode 2026 known but off, the kitty flags, and the device
    // attributes. None of them may leak through as a key.
    EXPECT_TRUE(RunPoll(decoder, "\x1b[?2026;2$y\x1b[?0u\x1b[?62;22c", 0, replies).empty());
    EXPECT_EQ(replies.synchronizedOutput, 1);
    EXPECT_TRUE(replies.kittyKeyboard);
    EXPECT_TRUE(replies.deviceAttributes);

    // A new replies object, so nothing from the first terminal remains set. State 0 says the mode
    // isn't recognized, unlike the 2 above, and no kitty reply comes.
    TerminalReplies tmux;
    EXPECT_TRUE(RunPoll(decoder, "\x1b[?2026;0$y\x1b[?1;2c", 1, tmux).empty());
    EXPECT_EQ(tmux.synchronizedOutput, 0);
    EXPECT_FALSE(tmux.kittyKeyboard);

    // With the kitty protocol Ctrl-C is a key; the backend raises SIGINT for it.
    decoder.kitty = true;
    TerminalReplies ctrlC;
    // 99 is the code of c, and 5 is 1 plus 4 for Ctrl. The decoder only notes the signal in the
    // replies.
    RunPoll(decoder, "\x1b[99;5u", 2, ctrlC);
    EXPECT_EQ(ctrlC.signal, SIGINT);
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
            // The - 1 leaves out the string's terminating zero byte.
            for (int i = 0; i < length; i++) bytes += alphabet[next(sizeof alphabet - 1)];
            // About one poll in 50 adds 200 digits that may continue a sequence which never ends,
            // the case in which an unlimited buffer would grow.
            if (next(50) == 0) bytes += std::string(200, '1');  // an endless parameter run
            // Steps of 0 to 19 ms let some unfinished sequences be continued in time and others
            // grow old.
            now += next(20);
            std::vector<INPUT_RECORD> events;
            TerminalReplies replies;
            DecodeTerminalInput(decoder, bytes.data(), bytes.size(), now, events, replies);
            for (const INPUT_RECORD& e : events) ASSERT_EQ(e.EventType, KEY_EVENT);
            // Both lists outlive a call, so over 20000 polls any bytes or releases left behind
            // would add up past these limits.
            ASSERT_LE(decoder.pending.size(), 80u);
            ASSERT_LE(decoder.releases.size(), 256u);
        }
    }
}

}  // namespace
