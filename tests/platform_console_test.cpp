// platform_console_test.cpp - the console model: text, block transfers, handles, input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/key_event.h"
#include "platform/console.h"
#include "platform/core/console_model.h"

namespace {

// Each test starts from a reset console and drives it through the Windows console calls, then
// looks at the resulting cells, cursor and flags directly through CurrentConsole(). That way a
// wrong write cannot be hidden by an equally wrong read-back call.
struct PlatformConsole : ::testing::Test {
    HANDLE out = nullptr;
    void SetUp() override {
        ResetConsole();
        out = GetStdHandle(STD_OUTPUT_HANDLE);
    }
    // The length is passed explicitly, so no terminating zero is written. A failed ASSERT here
    // returns from this helper only; the test that called it records the failure and goes on.
    void Write(const std::string& text) { ASSERT_TRUE(WriteConsoleA(out, text.data(), (DWORD)text.size(), nullptr, nullptr)); }
    // The result spans the full width, blanks included, so expected text has to be padded with
    // spaces or compared through substr.
    std::string Row(int y) {
        std::string row;
        for (int x = 0; x < CONSOLE_COLUMNS; x++) row += (char)CurrentConsole().cells[y][x].Char.AsciiChar;
        return row;
    }
    // Arguments are column then row, while the cell array is indexed row first.
    WORD AttributeAt(int x, int y) { return CurrentConsole().cells[y][x].Attributes; }
    COORD Cursor() { return CurrentConsole().cursor; }
};

TEST_F(PlatformConsole, HandlesAreDistinctAndNotNull) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    EXPECT_NE(in, nullptr);
    EXPECT_NE(out, nullptr);
    EXPECT_NE(in, out);
    EXPECT_EQ(out, GetStdHandle(STD_OUTPUT_HANDLE));
    // Text cannot be written to the input handle.
    EXPECT_FALSE(WriteConsoleA(in, "x", 1, nullptr, nullptr));
}

TEST_F(PlatformConsole, LoadingBandFillsRowZeroAndNextTextStartsOnRowOne) {
    std::string band = "VORPALINE is loading...";
    // The message has 23 characters and 57 spaces fill it up to 80. Writing the last column moves
    // the cursor to column 0 of row 1, which is why the next text starts there without a line
    // break.
    band.resize(80, ' ');
    SetConsoleTextAttribute(out, 0x4F);
    Write(band);
    // A new attribute applies to text written afterwards; the band already on row 0 must keep
    // 0x4F.
    SetConsoleTextAttribute(out, 7);
    Write("Setting up console graphics system... ");
    EXPECT_EQ(Row(0), band);
    for (int x = 0; x < 80; x++) ASSERT_EQ(AttributeAt(x, 0), 0x4F) << x;
    EXPECT_EQ(Row(1).substr(0, 38), "Setting up console graphics system... ");
    EXPECT_EQ(AttributeAt(0, 1), 7);
    EXPECT_EQ(Cursor().X, 38);
    EXPECT_EQ(Cursor().Y, 1);
}

TEST_F(PlatformConsole, ReadyPromptTabsFillThreeFullRows) {
    const std::string lines[3] = {
        "VORPALINE is ready to go...",
        "Press ALT+ENTER for full-screen mode, ESC to exit, SPACE to skip and F12 to",
        "take a screenshot. Press SPACE now to start the demo...",
    };
    // Tab stops are 8 columns apart, so the tab counts follow from the line lengths. The first
    // line ends at column 27 and needs seven tabs (32, 40, ... 80), the second ends at 75 and
    // needs one, the third ends at 55 and needs four (56, 64, 72, 80).
    const std::string prompt = lines[0] + std::string(7, '\t') + lines[1] + "\t" + lines[2] + std::string(4, '\t');
    // This line break puts the prompt on row 1, hence the 1 + i below.
    Write("OK!\n");
    SetConsoleTextAttribute(out, 0x2F);
    Write(prompt);
    SetConsoleTextAttribute(out, 7);
    for (int i = 0; i < 3; i++) {
        std::string expected = lines[i];
        expected.resize(80, ' ');
        EXPECT_EQ(Row(1 + i), expected);
        // TAB spaces take the current colours, to the last column.
        for (int x = 0; x < 80; x++) ASSERT_EQ(AttributeAt(x, 1 + i), 0x2F) << i << "," << x;
    }
    EXPECT_EQ(Cursor().X, 0);
    EXPECT_EQ(Cursor().Y, 4);
    // The prompt ends exactly at the wrap, so row 4 has no prompt cells and must not have picked
    // up 0x2F.
    EXPECT_EQ(AttributeAt(0, 4), 7);
}

TEST_F(PlatformConsole, TabStopsAndControlBytes) {
    // x and y are the cursor position expected after writing the text to a reset console. A TAB on
    // a stop goes on to the next one (8 to 16), a backspace at column 0 stays there, a line feed
    // also returns to column 0, and a bell takes no cell.
    struct Case {
        std::string text;
        SHORT x, y;
    } cases[] = {
        {"\t", 8, 0},        {"abc\t", 8, 0},        {"12345678\t", 16, 0},
        {std::string(72, 'x') + "\t", 0, 1},  // a TAB at column 72 fills to 80 and wraps
        {std::string(79, 'x') + "\t", 0, 1},  // and so does one at column 79
        {"abc\rd", 1, 0},    {"ab\bc", 2, 0},        {"\bq", 1, 0},
        {"a\nb", 1, 1},      {"bell\a", 4, 0},
    };
    for (const Case& c : cases) {
        ResetConsole();
        Write(c.text);
        EXPECT_EQ(Cursor().X, c.x) << testing::PrintToString(c.text);
        EXPECT_EQ(Cursor().Y, c.y) << testing::PrintToString(c.text);
    }
    ResetConsole();
    Write("ab\bc");
    // Backspace only moves the cursor: the c replaces the b, and the third cell is still blank.
    EXPECT_EQ(Row(0).substr(0, 3), "ac ");
}

TEST_F(PlatformConsole, ScrollsAtTheBottomWithABlankRowInTheCurrentAttribute) {
    Write("first line\n");
    // With the line above this makes 50 breaks. The first 49 bring the cursor from row 0 to row
    // 49, and the last one scrolls by one row.
    for (int i = 1; i < 50; i++) Write("line\n");
    // 50 line breaks: the first line has scrolled away, the cursor is on the last row.
    EXPECT_EQ(Cursor().Y, 49);
    EXPECT_EQ(Row(0).substr(0, 5), "line ");
    SetConsoleTextAttribute(out, 0x1E);
    Write(std::string(80, 'z'));  // the last column wraps, and the buffer scrolls at once
    // The z characters were written on row 49; the scroll caused by the last of them moved them up
    // to row 48.
    EXPECT_EQ(Row(48), std::string(80, 'z'));
    EXPECT_EQ(Row(49), std::string(80, ' '));
    EXPECT_EQ(AttributeAt(10, 49), 0x1E);
    EXPECT_EQ(Cursor().X, 0);
    EXPECT_EQ(Cursor().Y, 49);
}

TEST_F(PlatformConsole, FiftyLineBreaksScrollTheLoaderTextAway) {
    Write("VORPALINE is loading...\nSetting up... OK!\n");
    // The text leaves the cursor on row 2, so 47 breaks reach row 49 and the other three scroll,
    // enough to push out both text rows.
    Write(std::string(50, '\n'));
    for (int y = 0; y < 50; y++) ASSERT_EQ(Row(y), std::string(80, ' ')) << y;
}

// Builds a block whose cells can be told apart. Multiplying by 7 modulo 256 gives no repeat within
// 256 consecutive cells, so in a 10 by 10 block an attribute alone identifies its source cell.
std::vector<CHAR_INFO> Pattern(int width, int height, int seed) {
    std::vector<CHAR_INFO> cells((size_t)width * height);
    for (size_t i = 0; i < cells.size(); i++) {
        cells[i].Char.UnicodeChar = (WCHAR)(176 + (i + seed) % 4);
        cells[i].Attributes = (WORD)((i * 7 + seed) & 0xFF);
    }
    return cells;
}

TEST_F(PlatformConsole, ReadBackReturnsWhatWasWritten) {
    std::vector<CHAR_INFO> frame = Pattern(80, 50, 3);
    // The high byte of the character field is not part of the glyph.
    frame[5].Char.UnicodeChar = 0xAB00 | 219;
    // The rectangle's edges are inclusive: 0 to 79 is 80 columns. The call writes the region back,
    // and as nothing is clipped here the same variable serves for the read.
    SMALL_RECT region = {0, 0, 79, 49};
    ASSERT_TRUE(WriteConsoleOutputA(out, frame.data(), COORD{80, 50}, COORD{0, 0}, &region));
    EXPECT_EQ(region.Right, 79);
    EXPECT_EQ(region.Bottom, 49);
    std::vector<CHAR_INFO> back(80 * 50);
    ASSERT_TRUE(ReadConsoleOutputA(out, back.data(), COORD{80, 50}, COORD{0, 0}, &region));
    for (int i = 0; i < 80 * 50; i++) {
        ASSERT_EQ((uint8_t)back[i].Char.AsciiChar, (uint8_t)frame[i].Char.AsciiChar) << i;
        ASSERT_EQ(back[i].Attributes, frame[i].Attributes) << i;
    }
    EXPECT_EQ(back[5].Char.UnicodeChar, 219);
}

TEST_F(PlatformConsole, BlockTransfersAreClippedAndTheRegionWrittenBack) {
    std::vector<CHAR_INFO> block = Pattern(10, 10, 0);
    // region is the request, origin the source cell that matches its top-left corner, and expected
    // the region after clipping. A negative expected Right only marks "nothing written"; those
    // exact values are not compared.
    struct Case {
        SMALL_RECT region;
        COORD origin;
        SMALL_RECT expected;
    } cases[] = {
        {{75, 45, 84, 54}, {0, 0}, {75, 45, 79, 49}},    // past the buffer's edge
        {{-3, -2, 6, 7}, {0, 0}, {0, 0, 6, 7}},          // before its start
        {{0, 0, 20, 20}, {0, 0}, {0, 0, 9, 9}},          // larger than the source
        {{0, 0, 20, 20}, {6, 8}, {0, 0, 3, 1}},          // from inside the source
        {{80, 0, 90, 5}, {0, 0}, {0, 0, -1, -1}},        // wholly outside: nothing written
        {{5, 5, 4, 9}, {0, 0}, {0, 0, -1, -1}},          // empty
    };
    for (const Case& c : cases) {
        ResetConsole();
        SMALL_RECT region = c.region;
        // The call succeeds even when clipping leaves nothing; the caller learns that from the
        // inverted region.
        EXPECT_TRUE(WriteConsoleOutputA(out, block.data(), COORD{10, 10}, c.origin, &region));
        const bool empty = region.Right < region.Left || region.Bottom < region.Top;
        EXPECT_EQ(empty, c.expected.Right < 0);
        if (empty) {
            for (int y = 0; y < 50; y++) ASSERT_EQ(CurrentConsole().cells[y][79].Attributes, 7);
            continue;
        }
        EXPECT_EQ(region.Left, c.expected.Left);
        EXPECT_EQ(region.Top, c.expected.Top);
        EXPECT_EQ(region.Right, c.expected.Right);
        EXPECT_EQ(region.Bottom, c.expected.Bottom);
        // The top-left written cell comes from the matching source cell.
        const int sx = c.origin.X + (region.Left - c.region.Left), sy = c.origin.Y + (region.Top - c.region.Top);
        // Clipping the left or top edge must advance the source by the same amount. For the region
        // starting at (-3, -2), sx = 3 and sy = 2, so cell (0, 0) must hold block[23], attribute
        // 161.
        EXPECT_EQ(CurrentConsole().cells[region.Top][region.Left].Attributes, block[sy * 10 + sx].Attributes);
        // Nothing outside the written region changed.
        if (region.Right < 79) {
            EXPECT_EQ(CurrentConsole().cells[region.Top][region.Right + 1].Attributes, 7);
        }
    }
    // A source origin outside the source array writes nothing.
    SMALL_RECT region = {0, 0, 9, 9};
    // Column 10 is one past the last column of the 10-wide source.
    EXPECT_TRUE(WriteConsoleOutputA(out, block.data(), COORD{10, 10}, COORD{10, 0}, &region));
    EXPECT_LT(region.Right, region.Left);
}

TEST_F(PlatformConsole, CursorTitleAndAttribute) {
    const CONSOLE_CURSOR_INFO hidden = {1, FALSE};
    EXPECT_TRUE(CurrentConsole().cursorVisible);
    EXPECT_TRUE(SetConsoleCursorInfo(out, &hidden));
    EXPECT_FALSE(CurrentConsole().cursorVisible);
    // A cursor size of 0 is refused as a whole: the TRUE beside it must not make the cursor
    // visible again.
    const CONSOLE_CURSOR_INFO badSize = {0, TRUE};
    EXPECT_FALSE(SetConsoleCursorInfo(out, &badSize));
    EXPECT_FALSE(CurrentConsole().cursorVisible);
    EXPECT_TRUE(SetConsoleTitleA("Vorpaline - 61 FPS"));
    EXPECT_EQ(CurrentConsole().title, "Vorpaline - 61 FPS");
    EXPECT_TRUE(SetConsoleScreenBufferSize(out, COORD{120, 40}));
    // The window has 50 rows although a 40-row buffer was just requested, and it must still be
    // accepted.
    const SMALL_RECT window = {0, 0, 79, 49};
    EXPECT_TRUE(SetConsoleWindowInfo(out, TRUE, &window));
}

// A backend that hands out scripted batches, one per poll.
std::vector<std::vector<INPUT_RECORD>> ScriptedBatches;
int Polls = 0;
// Once the script runs out, events is left untouched, but the poll is still counted.
void ScriptedInput(std::vector<INPUT_RECORD>& events) {
    if (Polls < (int)ScriptedBatches.size()) events = ScriptedBatches[Polls];
    Polls++;
}

TEST_F(PlatformConsole, InputArrivesOneBackendPollPerDrainedBatch) {
    PlatformBackend scripted = {};
    scripted.name = "scripted";
    scripted.readInput = ScriptedInput;
    ScriptedBatches = {{KeyEventRecord(VK_SPACE, true), KeyEventRecord(VK_ESCAPE, true)}, {KeyEventRecord(VK_SPACE, false)}};
    Polls = 0;
    ActiveBackend = &scripted;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD count = 0;
    ASSERT_TRUE(GetNumberOfConsoleInputEvents(in, &count));
    EXPECT_EQ(count, 2u);
    // Asking again before the batch is read does not poll again.
    ASSERT_TRUE(GetNumberOfConsoleInputEvents(in, &count));
    EXPECT_EQ(count, 2u);
    INPUT_RECORD records[4];
    DWORD read = 0;
    // Reading one of the two records must leave the other queued for the next read.
    ASSERT_TRUE(ReadConsoleInputA(in, records, 1, &read));
    ASSERT_EQ(read, 1u);
    EXPECT_EQ(records[0].Event.KeyEvent.wVirtualKeyCode, VK_SPACE);
    // There is room for four, but only the remaining record comes back: a read does not poll for
    // more while it still has something to return.
    ASSERT_TRUE(ReadConsoleInputA(in, records, 4, &read));
    ASSERT_EQ(read, 1u);
    EXPECT_EQ(records[0].Event.KeyEvent.wVirtualKeyCode, VK_ESCAPE);
    EXPECT_EQ(Polls, 1);
    // The first batch is used up, so this call makes the second poll and finds the key release.
    ASSERT_TRUE(GetNumberOfConsoleInputEvents(in, &count));
    EXPECT_EQ(count, 1u);
    ASSERT_TRUE(ReadConsoleInputA(in, records, 4, &read));
    EXPECT_FALSE(records[0].Event.KeyEvent.bKeyDown);
    // Nothing pending: the read returns at once with nothing.
    ASSERT_TRUE(ReadConsoleInputA(in, records, 4, &read));
    // Windows itself would block here until input came; this model succeeds with a count of 0.
    EXPECT_EQ(read, 0u);
    ActiveBackend = nullptr;
}

// A backend that records what the console tells it.
std::string RecordedText;
std::vector<SMALL_RECT> RecordedRegions;
int RecordedChanges = 0;
// Appends by length, so text handed over in several pieces is still collected in order.
void RecordText(const char* text, DWORD length) { RecordedText.append(text, length); }
void RecordCells(const SMALL_RECT& region) { RecordedRegions.push_back(region); }
void RecordChange() { RecordedChanges++; }

TEST_F(PlatformConsole, BackendHearsOfEveryChange) {
    PlatformBackend recorder = {};
    recorder.name = "recorder";
    recorder.textWritten = RecordText;
    recorder.cellsWritten = RecordCells;
    recorder.consoleChanged = RecordChange;
    RecordedText.clear();
    RecordedRegions.clear();
    RecordedChanges = 0;
    ActiveBackend = &recorder;
    Write("Loading music... \t\n");
    std::vector<CHAR_INFO> block = Pattern(10, 10, 1);
    SMALL_RECT region = {75, 45, 84, 54};
    WriteConsoleOutputA(out, block.data(), COORD{10, 10}, COORD{0, 0}, &region);
    SMALL_RECT outside = {90, 0, 99, 9};
    WriteConsoleOutputA(out, block.data(), COORD{10, 10}, COORD{0, 0}, &outside);  // nothing written, nothing told
    SetConsoleTitleA("Vorpaline");
    const CONSOLE_CURSOR_INFO hidden = {1, FALSE};
    SetConsoleCursorInfo(out, &hidden);
    SetConsoleCursorInfo(out, &hidden);  // no change the second time
    // The recorder is a local variable, so the global pointer is cleared before it goes out of
    // scope.
    ActiveBackend = nullptr;
    // The backend gets the text as it was written, with the TAB and line break not expanded into
    // cells.
    EXPECT_EQ(RecordedText, "Loading music... \t\n");
    // One region for two block writes, and it is the clipped one: columns 75 to 79, not the
    // requested 84.
    ASSERT_EQ(RecordedRegions.size(), 1u);
    EXPECT_EQ(RecordedRegions[0].Left, 75);
    EXPECT_EQ(RecordedRegions[0].Right, 79);
    EXPECT_EQ(RecordedRegions[0].Bottom, 49);
    // One for the title and one for hiding the cursor; text and block writes do not count here.
    EXPECT_EQ(RecordedChanges, 2);
}

}  // namespace
