// The key table: what a poll of the console's input events leaves in it.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "console/frame.h"
#include "console/keyboard.h"
#include "platform/core/backend.h"
#include "platform/core/key_event.h"
#include "platform/console.h"
#include "platform/core/console_model.h"

namespace {

// Each poll of this backend delivers the next scripted batch of events.
std::deque<std::vector<INPUT_RECORD>> ScriptedBatches;

// Hands over one batch per call, replacing whatever the vector held, so each poll in a test must
// read input exactly once for the batches to line up with it. With the queue empty the vector
// stays as it came, which is a poll without events.
void ReadScripted(std::vector<INPUT_RECORD>& events) {
    if (ScriptedBatches.empty()) return;
    events = ScriptedBatches.front();
    ScriptedBatches.pop_front();
}

const PlatformBackend ScriptedBackend = {"scripted", nullptr, nullptr, nullptr, ReadScripted, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

INPUT_RECORD Mouse() {
    INPUT_RECORD r{};
    r.EventType = MOUSE_EVENT;
    return r;
}

bool CursorVisible() { return CurrentConsole().cursorVisible; }

void ShowCursor() {
    const CONSOLE_CURSOR_INFO info = {25, TRUE};
    SetConsoleCursorInfo(ConsoleOutput, &info);
}

// The key table, the active backend and the console handles are globals shared by the tests, so
// SetUp resets them before each one. TearDown puts back the backend that was active before, not
// null.
class Keyboard : public ::testing::Test {
protected:
    const PlatformBackend* savedBackend = nullptr;
    void SetUp() override {
        savedBackend = ActiveBackend;
        ActiveBackend = &ScriptedBackend;
        ResetConsole();
        ConsoleInput = GetStdHandle(STD_INPUT_HANDLE);
        ConsoleOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        ScriptedBatches.clear();
        for (uint32_t& k : KeyTable) k = 0;
    }
    void TearDown() override {
        ActiveBackend = savedBackend;
        ScriptedBatches.clear();
    }
};

TEST_F(Keyboard, PressThenReleaseAtTheNextPoll) {
    ScriptedBatches = {{KeyEventRecord(VK_SPACE, true)}, {KeyEventRecord(VK_SPACE, false)}};
    PollKeyboard();
    EXPECT_NE(KeyTable[VK_SPACE], 0u);
    PollKeyboard();
    EXPECT_EQ(KeyTable[VK_SPACE], 0u);
}

TEST_F(Keyboard, TheLastEventOfABatchWins) {
    ScriptedBatches = {{KeyEventRecord(VK_F12, true), KeyEventRecord(VK_F12, false), KeyEventRecord(VK_ESCAPE, true), KeyEventRecord(VK_ESCAPE, true)}};
    PollKeyboard();
    EXPECT_EQ(KeyTable[VK_F12], 0u);  // pressed and released between two polls: never seen
    EXPECT_NE(KeyTable[VK_ESCAPE], 0u);  // auto-repeat keeps it down
}

TEST_F(Keyboard, ReleaseOfAKeyNeverSeenAndCodesPast255) {
    // 0x1FF is 511 and its low byte is 255: a code cut to one byte would mark entry 255, which the
    // loop over the whole table would catch.
    ScriptedBatches = {{KeyEventRecord('A', false), KeyEventRecord(0x1FF, true)}};
    PollKeyboard();
    for (uint32_t k : KeyTable) EXPECT_EQ(k, 0u);
}

TEST_F(Keyboard, EveryKeyEventHidesTheCursorOtherEventsDoNot) {
    ShowCursor();
    // Two batches, so the cursor can be checked between them: in a single one the key event would
    // mask what the mouse event did. The key event is a release, so hiding does not depend on a
    // press.
    ScriptedBatches = {{Mouse()}, {KeyEventRecord('Q', false)}};
    PollKeyboard();
    EXPECT_TRUE(CursorVisible());
    PollKeyboard();
    EXPECT_FALSE(CursorVisible());
}

TEST_F(Keyboard, AnEmptyPollChangesNothing) {
    // Set by hand with nothing scripted: a held key must survive polls that bring no event for it.
    KeyTable[VK_SPACE] = 1;
    PollKeyboard();
    EXPECT_EQ(KeyTable[VK_SPACE], 1u);
}

}  // namespace
