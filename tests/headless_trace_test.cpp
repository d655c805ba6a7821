// headless_trace_test.cpp - end-to-end runs of the program in headless mode:
// the same command gives the same bytes, the whole demo's trace follows the
// cue table and the virtual clock, and its checksum is the committed one.
//
// The whole demo is rendered once per test run (HeadlessFullDemo.RenderTrace,
// a CTest fixture) and read here. When a change alters frames on purpose,
// refresh the checksums with tools/update-trace-checksum.sh and say in the
// commit why the frames changed.
#include <gtest/gtest.h>

#include <cmath>

#include "driver/timeline.h"
#include "support/files.h"
#include "support/run.h"
#include "support/trace.h"

using namespace support;

namespace {

constexpr int64_t FPS = 50;

TEST(HeadlessTrace, SameCommandGivesSameBytes) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    RunResult first = RunProgram({"--trace", dir / "first.trace", "--seconds", "3"});
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    RunResult second = RunProgram({"--trace", dir / "second.trace", "--seconds", "3"});
    ASSERT_EQ(second.exitCode, 0) << second.errors;
    const std::vector<uint8_t> a = ReadBytes(dir / "first.trace"), b = ReadBytes(dir / "second.trace");
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b) << "two runs of the same command wrote different traces";

    // Scene -1 writes nothing; 150 frames reach 3 s, and the frame after
    // the ESC poll is the last: 1 + 151 records.
    std::vector<TraceRecord> records;
    std::string why;
    ASSERT_TRUE(ParseTrace(a, records, why)) << why;
    ASSERT_EQ(records.size(), 152u);
    EXPECT_EQ(records[0].scene, -1);
    EXPECT_EQ(records[0].frames, 0);
    EXPECT_EQ(records[1].scene, 0);
    EXPECT_EQ(records.back().frames, 1);

    // Standard error is no terminal here: the start-up texts stay off it,
    // as does anything else but warnings and errors; nothing on standard output.
    EXPECT_EQ(first.errors, "");
    EXPECT_EQ(first.output, "");
}

// At any frame rate the music position is exactly floor(k * R / F) after k
// frames, with no drift and no rounding slip (7 frames a second is a rate
// where computing T = k * 1000 / F in floating point and then T * R / 1000
// would fall one sample short at some frames).
TEST(HeadlessTrace, PositionsFollowTheFrameCountExactly) {
    TempDir dir;
    for (int fps : {7, 30}) {
        SCOPED_TRACE("--fps " + std::to_string(fps));
        RunResult result = RunProgram({"--trace", dir / "t.trace", "--seconds", "4", "--fps", std::to_string(fps)});
        ASSERT_EQ(result.exitCode, 0) << result.errors;
        std::vector<TraceRecord> records;
        std::string why;
        ASSERT_TRUE(ParseTrace(ReadBytes(dir / "t.trace"), records, why)) << why;
        ASSERT_EQ(records.size(), (size_t)(1 + 4 * fps + 1));
        const int64_t rate = 44100;  // the shipped soundtrack's
        for (size_t i = 1; i < records.size(); i++) {
            const int64_t k = (int64_t)i - 1;
            ASSERT_EQ(records[i].position, k * rate / fps) << "record " << i;
            ASSERT_EQ(records[i].elapsed, i == 1 ? 0 : k * 1000 / fps - (k - 1) * 1000 / fps) << "record " << i;
        }
    }
}

// The whole demo's trace, read once per test process.
class HeadlessFullDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        loaded_ = LoadFullDemoTrace(trace_, why_) && ParseTrace(trace_, records_, why_);
    }
    static void TearDownTestSuite() {
        trace_ = {};
        records_ = {};
    }
    void SetUp() override { ASSERT_TRUE(loaded_) << why_; }

    static inline std::vector<uint8_t> trace_;
    static inline std::vector<TraceRecord> records_;
    static inline bool loaded_ = false;
    static inline std::string why_;
};

TEST_F(HeadlessFullDemo, ScenesFollowTheCueTableOnTheVirtualClock) {
    const std::vector<TraceRecord>& r = records_;
    ASSERT_GT(r.size(), 2u);
    // The sample rate, from where the clock stands before the music stops
    // (the record before the first end-scene record is still playing).
    size_t lastPlaying = 1;
    while (lastPlaying + 1 < r.size() && r[lastPlaying + 1].scene != END_SCENE) lastPlaying++;
    const int64_t rate = std::llround((double)r[lastPlaying].position * FPS / (double)(lastPlaying - 1));
    ASSERT_TRUE(rate == 22050 || rate == 32000 || rate == 44100 || rate == 48000) << rate;

    // The first iteration: scene -1, at T = 0, no frame.
    EXPECT_EQ(r[0].position, 0);
    EXPECT_EQ(r[0].elapsed, 0);
    EXPECT_EQ(r[0].scene, -1);
    EXPECT_EQ(r[0].frames, 0);

    int32_t scene = -1;           // the loop's scene index, by the advance rule
    int32_t stoppedAt = -1;       // the music position where the end scene stopped the music
    std::vector<int> seen(SCENE_COUNT, 0);
    for (size_t i = 0; i < r.size(); i++) {
        SCOPED_TRACE("record " + std::to_string(i));
        const int64_t k = i == 0 ? 0 : (int64_t)i - 1;  // frames written before this iteration
        ASSERT_EQ(r[i].scene, scene);
        if (i > 0) {
            ASSERT_EQ(r[i].frames, 1);
            const int64_t before = i == 1 ? 0 : (k - 1) * 1000 / FPS;
            ASSERT_EQ(r[i].elapsed, k * 1000 / FPS - before);
            seen[scene]++;
        }
        if (stoppedAt < 0) {
            ASSERT_EQ(r[i].position, k * rate / FPS);  // floor(T * R / 1000) with T = k * 1000 / F
        } else {
            ASSERT_EQ(r[i].position, stoppedAt);  // the music stays where it stopped
        }
        // Scene s is drawn only once the music has reached its cue, and
        // for at most the one frame that reads a position past its end.
        if (scene >= 0) {
            ASSERT_GE(r[i].position, CUE_TABLE[scene]);
        }
        if (scene >= 0 && scene < END_SCENE && i > 0) {
            ASSERT_LT(r[i - 1].position, CUE_TABLE[scene + 1]);
        }
        // The advance step.
        if (scene < END_SCENE && r[i].position >= CUE_TABLE[scene + 1]) {
            scene++;
            // The music stops at the end of this iteration, after its frame
            // moved the clock on: where the next iteration would have read it.
            if (scene == END_SCENE) stoppedAt = (int32_t)((int64_t)i * rate / FPS);
        }
    }
    for (int s = 0; s < SCENE_COUNT; s++) EXPECT_GT(seen[s], 0) << "scene " << s << " never drawn";

    // The run ends after the frame at which T reaches the end of the cue
    // table plus 5 s, and one more frame (the one that sees ESC).
    const int64_t reaching = ((int64_t)CUE_TABLE[END_SCENE] * 1000 * FPS + 5000 * rate * FPS + 1000 * rate - 1) / (1000 * rate);
    EXPECT_EQ((int64_t)r.size() - 1, reaching + 1);
}

// The whole trace's digest and each scene's: a change names the scenes whose
// frames (or timing) changed.
TEST_F(HeadlessFullDemo, ChecksumIsTheCommittedOne) {
    TraceDigests actual, expected;
    std::string why;
    ASSERT_TRUE(ComputeTraceDigests(trace_, actual, why)) << why;
    ASSERT_TRUE(ParseTraceDigests(ReadText(CommittedTraceDigestsPath()), expected, why))
        << CommittedTraceDigestsPath() << ": " << why;
    const std::string refresh =
        "If that is intended, run tools/update-trace-checksum.sh and say in the commit which frames changed and why.";
    std::string changed;
    for (int scene = 0; scene < SCENE_COUNT; scene++)
        if (actual.scenes[scene] != expected.scenes[scene]) changed += " " + std::to_string(scene);
    EXPECT_EQ(changed, "") << "The frames of these scenes changed:" << changed << ". " << refresh;
    EXPECT_EQ(actual.demo, expected.demo) << "The demo's trace changed. " << refresh;
}

}  // namespace
