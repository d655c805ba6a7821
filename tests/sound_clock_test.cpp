// sound_clock_test.cpp - the playback position on each clock, driven by a
// fake time: starting, seeking, stopping, the end of the track.
#include "support/sound_test.h"

namespace {

class SoundClock : public SoundTest {};

constexpr int64_t MILLISECOND = 1'000'000;
constexpr unsigned TRACK_LENGTH = 48510;  // track.mp3

TEST(SoundClockArithmetic, PositionsFromElapsedTime) {
    struct Case {
        int64_t nanoseconds;
        int rate;
        int64_t samples;
    };
    const Case cases[] = {
        {0, 44100, 0},
        {-5 * MILLISECOND, 44100, 0},
        {10 * MILLISECOND, 44100, 441},
        {333'333'333, 44100, 14699},          // 14699.99998: rounded down
        {22'675, 44100, 0},                   // just under one sample
        {22'676, 44100, 1},
        {1'000'000'000, 22050, 22050},
        {360'000'000'000'000 + 500 * MILLISECOND, 44100, 360'000LL * 44100 + 22050},  // 100 hours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nanoseconds);
        EXPECT_EQ(SoundSamplesIn(c.nanoseconds, c.rate), c.samples);
        EXPECT_EQ(SoundWallClockPosition(1000, c.nanoseconds, c.rate), 1000 + c.samples);
    }
    // The device clock runs one buffer behind the last hand-over and never passes it.
    EXPECT_EQ(SoundDeviceClockPosition(10000, 1024, 0, 44100), 8976);
    EXPECT_EQ(SoundDeviceClockPosition(10000, 1024, 10 * MILLISECOND, 44100), 9417);
    EXPECT_EQ(SoundDeviceClockPosition(10000, 1024, 1000 * MILLISECOND, 44100), 10000);
    // The virtual clock: floor(ms * rate / 1000) + offset.
    EXPECT_EQ(SoundVirtualClockPosition(20.0, 44100, 0), 882);
    EXPECT_EQ(SoundVirtualClockPosition(333.3, 44100, 0), 14698);
    EXPECT_EQ(SoundVirtualClockPosition(0.01, 44100, 7), 7);
    EXPECT_EQ(SoundVirtualClockPosition(1000.0, 22050, -100), 21950);
}

TEST_F(SoundClock, WallClockStartsSeeksAndStopsExactly) {
    FSOUND_SAMPLE* track = LoadFixture("track.mp3");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 0u);  // loaded, not yet playing
    Advance(5);                                   // the ready prompt
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 0u);
    ASSERT_EQ(FSOUND_PlaySound(0, track), 0);
    EXPECT_FALSE(SoundPlaysThroughDevice());
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 0u);
    FakeTime::nanoseconds += 10 * MILLISECOND;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 441u);
    FakeTime::nanoseconds += 323'333'333;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 14699u);

    // A seek moves the position exactly, forward or back.
    EXPECT_TRUE(FSOUND_SetCurrentPosition(0, 30000));
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 30000u);
    FakeTime::nanoseconds += 10 * MILLISECOND;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 30441u);
    EXPECT_TRUE(FSOUND_SetCurrentPosition(0, 1000));
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 1000u);

    // A clock that steps back does not take the position with it.
    FakeTime::nanoseconds += 20 * MILLISECOND;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 1882u);
    FakeTime::nanoseconds -= 15 * MILLISECOND;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 1882u);
    FakeTime::nanoseconds += 15 * MILLISECOND;

    // Stopped, the position holds, and a seek (the end scene's SPACE) does nothing.
    EXPECT_TRUE(FSOUND_StopSound(0));
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 1882u);
    Advance(0.5);
    EXPECT_FALSE(FSOUND_SetCurrentPosition(0, 0));
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 1882u);
    EXPECT_TRUE(FSOUND_StopSound(0));
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 1882u);

    // Playing again starts from the top.
    ASSERT_EQ(FSOUND_PlaySound(0, track), 0);
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 0u);
    FakeTime::nanoseconds += 10 * MILLISECOND;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 441u);

    // Other channels and other samples are not there.
    EXPECT_EQ(FSOUND_GetCurrentPosition(1), 0u);
    EXPECT_FALSE(FSOUND_SetCurrentPosition(1, 100));
    EXPECT_EQ(FSOUND_PlaySound(1, track), -1);
    EXPECT_EQ(FSOUND_PlaySound(0, nullptr), -1);
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 441u);
}

TEST_F(SoundClock, PlaybackEndsAtTheEndOfTheTrack) {
    FSOUND_SAMPLE* track = LoadFixture("track.mp3");
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(FSOUND_PlaySound(0, track), 0);
    // Reaching the end (read late, after the end has passed) stops there.
    Advance(1.0);
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 44100u);
    Advance(3.0);
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), TRACK_LENGTH);
    Advance(1.0);
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), TRACK_LENGTH);
    EXPECT_FALSE(FSOUND_SetCurrentPosition(0, 100));  // stopped
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), TRACK_LENGTH);

    // A seek to or past the end lands on the end and stops.
    ASSERT_EQ(FSOUND_PlaySound(0, track), 0);
    EXPECT_TRUE(FSOUND_SetCurrentPosition(0, 7'059'456));
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), TRACK_LENGTH);
    Advance(1.0);
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), TRACK_LENGTH);
    ASSERT_EQ(FSOUND_PlaySound(0, track), 0);
    EXPECT_TRUE(FSOUND_SetCurrentPosition(0, TRACK_LENGTH - 1));
    FakeTime::nanoseconds += 1 * MILLISECOND;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), TRACK_LENGTH);
}

TEST_F(SoundClock, WallClockCountsTheTracksOwnRate) {
    FSOUND_SAMPLE* track = LoadFixture("low.mp3");
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(FSOUND_PlaySound(0, track), 0);
    Advance(0.25);
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 5512u);
    Advance(0.25);
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 11025u);
}

TEST_F(SoundClock, VirtualClockIsTheFloorOfVirtualTime) {
    SoundSetClockMode(SoundClockMode::Virtual);
    FSOUND_SAMPLE* track = LoadFixture("track.mp3");
    ASSERT_NE(track, nullptr);
    FakeTime::nanoseconds += 3600 * 1000 * MILLISECOND;  // the wall clock plays no part
    ASSERT_EQ(FSOUND_PlaySound(0, track), 0);
    EXPECT_FALSE(SoundPlaysThroughDevice());
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 0u);
    FakeTime::milliseconds = 20;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 882u);
    FakeTime::milliseconds = 333.3;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 14698u);
    // A seek at 200 ms to 5000: 5000 + floor(210 * 44.1) - floor(200 * 44.1) at 210 ms.
    FakeTime::milliseconds = 200;
    EXPECT_TRUE(FSOUND_SetCurrentPosition(0, 5000));
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 5000u);
    FakeTime::milliseconds = 210;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 5441u);
    EXPECT_TRUE(FSOUND_StopSound(0));
    FakeTime::milliseconds = 500;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 5441u);
    // Started later, the position counts from the start.
    FakeTime::milliseconds = 1000;
    ASSERT_EQ(FSOUND_PlaySound(0, track), 0);
    FakeTime::milliseconds = 1010;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 441u);
    FakeTime::milliseconds = 5000;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), TRACK_LENGTH);
}

}  // namespace
