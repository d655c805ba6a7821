// key_wait_test.cpp - the main loop's waits for the release of F12 and
// SPACE, and what F12 tells when the screenshot cannot be written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/frame.h"
#include "console/keyboard.h"
#include "driver/timeline.h"
#include "platform/console.h"
#include "platform/core/backend.h"
#include "platform/core/key_event.h"
#include "platform/core/console_model.h"
#include "support/files.h"

namespace {

// A backend with a clock that only sleeps move. The key being waited on
// goes up at ReleaseAtMs (never when < 0) and ESC down at EscapeAtMs; a
// wait that spins without sleeping gets its release after many polls, so
// that the test ends and fails instead of hanging.
DWORD NowMs = 0;
int Polls = 0, Sleeps = 0;
WORD Waited = 0;
long ReleaseAtMs = -1, EscapeAtMs = -1;
bool Released = false, Escaped = false;

DWORD FakeTick() { return NowMs; }
void FakeSleep(DWORD ms) {
    NowMs += ms;
    Sleeps++;
}

void FakeInput(std::vector<INPUT_RECORD>& events) {
    Polls++;
    if (!Released && ((ReleaseAtMs >= 0 && NowMs >= (DWORD)ReleaseAtMs) || Polls > 100000)) {
        events.push_back(KeyEventRecord(Waited, false));
        Released = true;
    }
    if (!Escaped && EscapeAtMs >= 0 && NowMs >= (DWORD)EscapeAtMs) {
        events.push_back(KeyEventRecord(VK_ESCAPE, true));
        Escaped = true;
    }
}

const PlatformBackend FakeBackend = {"fake", nullptr, FakeTick, FakeSleep, FakeInput, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

struct KeyWait : ::testing::Test {
    void SetUp() override {
        ResetConsole();
        ConsoleInput = GetStdHandle(STD_INPUT_HANDLE);
        ConsoleOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        for (uint32_t& k : KeyTable) k = 0;
        ActiveBackend = &FakeBackend;
    }
    void TearDown() override {
        ActiveBackend = nullptr;
        for (uint32_t& k : KeyTable) k = 0;
    }
};

TEST_F(KeyWait, ReleaseWaitsSleepEndOnEscapeAndGiveUpAfterASecond) {
    struct Case {
        const char* what;
        long releaseAt, escapeAt;
        DWORD endsAt;      // the fake clock when the wait returns
        bool keyStaysDown;  // ESC ended the wait: the loop sees both keys
    } cases[] = {
        {"released at once", 0, -1, 0, false},
        {"released after 300 ms", 300, -1, 300, false},
        {"the release never comes", -1, -1, KEY_RELEASE_PATIENCE_MS, false},
        {"ESC while held", -1, 200, 200, true},
    };
    for (WORD key : {(WORD)VK_F12, (WORD)VK_SPACE})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (key == VK_F12 ? ", F12" : ", SPACE"));
            for (uint32_t& k : KeyTable) k = 0;
            NowMs = 5000;
            Polls = Sleeps = 0;
            Waited = key;
            ReleaseAtMs = c.releaseAt < 0 ? -1 : 5000 + c.releaseAt;
            EscapeAtMs = c.escapeAt < 0 ? -1 : 5000 + c.escapeAt;
            Released = Escaped = false;
            KeyTable[key] = 1;
            WaitForKeyRelease(key);
            EXPECT_LT(Polls, 1000) << "the wait spins";
            EXPECT_GE(Sleeps, Polls - 1) << "no sleep between polls";
            EXPECT_GE(NowMs - 5000, c.endsAt);
            EXPECT_LE(NowMs - 5000, c.endsAt + KEY_RELEASE_POLL_MS);
            EXPECT_EQ(KeyTable[key] != 0, c.keyStaysDown);
            EXPECT_EQ(KeyTable[VK_ESCAPE] != 0, c.escapeAt >= 0);
        }
}

// F12 with "screenshots" taken by a plain file: the show goes on, the title
// says what happened, and so does standard error (shown after the demo).
TEST_F(KeyWait, AFailedScreenshotIsToldInTheTitleAndOnStandardError) {
    support::TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    ASSERT_TRUE(support::WriteFile("screenshots", ""));
    NowMs = 0;
    Polls = Sleeps = 0;
    Waited = VK_F12;
    ReleaseAtMs = 0;
    EscapeAtMs = -1;
    Released = Escaped = false;
    KeyTable[VK_F12] = 1;
    testing::internal::CaptureStderr();
    TakeScreenshot();
    const std::string said = testing::internal::GetCapturedStderr();
    std::filesystem::current_path(previous);
    // The folder's problem, not the file's (which would only say it is not there).
    const std::string reason = "the folder screenshots cannot be made: is there but is no folder";
    EXPECT_EQ(CurrentConsole().title, "Vorpaline - screenshot failed: " + reason);
    EXPECT_EQ(said.rfind("vorpaline: screenshots/", 0), 0u) << said;
    EXPECT_NE(said.find(".rtf: " + reason + "\n"), std::string::npos) << said;
}

}  // namespace
