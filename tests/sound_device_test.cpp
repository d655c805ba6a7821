// sound_device_test.cpp - playing through SDL: without any device the clock
// takes over; through SDL's file-writing driver the track's own PCM comes out.
#include <cstdlib>
#include <fstream>

#include "sound_test_support.h"

namespace {

class SoundDevice : public SoundTest {
protected:
    void TearDown() override {
        SoundTest::TearDown();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // Waits in real time (at most 10 s) until playback has stopped at the end.
    static bool WaitForEnd() {
        unsigned last = 0;
        for (int i = 0; i < 1000; i++) {
            unsigned position = FSOUND_GetCurrentPosition(0);
            EXPECT_GE(position, last);
            last = position;
            if (position == SoundTrackLength()) return !SoundPlaysThroughDevice();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(SoundDevice, WithoutAnyDeviceTheWallClockRuns) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SoundSetClockMode(SoundClockMode::Device);
    FSOUND_SAMPLE* track = LoadFixture("track.mp3");
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(FSOUND_PlaySound(0, track), 0);
    EXPECT_FALSE(SoundPlaysThroughDevice());
    FakeTime::nanoseconds += 10'000'000;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 441u);
    EXPECT_TRUE(FSOUND_SetCurrentPosition(0, 30000));
    FakeTime::nanoseconds += 10'000'000;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 30441u);
}

// Whatever this machine has (in CI: nothing, and ALSA finds no card), loading
// and playing succeed and the position moves on.
TEST_F(SoundDevice, PlaysWhateverTheMachineHas) {
    SoundSetTimeSource(nullptr);
    SoundSetClockMode(SoundClockMode::Device);
    FSOUND_SAMPLE* track = LoadFixture("track.mp3");
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(FSOUND_PlaySound(0, track), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    unsigned position = FSOUND_GetCurrentPosition(0);
    EXPECT_GT(position, 0u);
    EXPECT_LT(position, unsigned(SoundTrackLength()));
    EXPECT_TRUE(FSOUND_StopSound(0));
    unsigned stopped = FSOUND_GetCurrentPosition(0);
    EXPECT_GE(stopped, position);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), stopped);
}

TEST_F(SoundDevice, DiskDriverWritesTheTracksSamples) {
    std::string output = testing::TempDir() + "sound_device_disk.raw";
    remove(output.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    SoundSetTimeSource(nullptr);
    SoundSetClockMode(SoundClockMode::Device);
    FSOUND_SAMPLE* track = LoadFixture("track.mp3");
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(WaitForDecoding(track));
    std::vector<int16_t> pcm(track->pcm.get(), track->pcm.get() + track->length * 2);

    // A seek is exact at once, and playback runs to the end and stops.
    ASSERT_EQ(FSOUND_PlaySound(0, track), 0);
    EXPECT_TRUE(SoundPlaysThroughDevice());
    EXPECT_TRUE(FSOUND_SetCurrentPosition(0, 40000));
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 40000u);
    EXPECT_TRUE(WaitForEnd());

    // From the top: the file holds silence while paused, then the track.
    ASSERT_EQ(FSOUND_PlaySound(0, track), 0);
    EXPECT_TRUE(WaitForEnd());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    FSOUND_Close();
    std::ifstream in(output, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> written(bytes.size() / 2);
    memcpy(written.data(), bytes.data(), written.size() * 2);

    // Align on the first sound of the second run (past the first run's
    // tail from 40000 on, which ends in the tone), then compare every sample.
    size_t first = 0;
    while (first < pcm.size() && pcm[first] == 0) first++;
    ASSERT_LT(first, pcm.size());
    size_t firstRunEnd = 0;
    for (size_t i = 0; i + pcm.size() - 80000 <= written.size(); i++)
        if (std::equal(pcm.begin() + 80000, pcm.end(), written.begin() + i)) {
            firstRunEnd = i + pcm.size() - 80000;
            break;
        }
    ASSERT_GT(firstRunEnd, 0u) << "the first run (from 40000) is not in the output";
    size_t at = firstRunEnd;
    while (at < written.size() && written[at] == 0) at++;
    ASSERT_GE(at, first);
    size_t start = at - first;
    ASSERT_LE(start + pcm.size(), written.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), written.begin() + start));
    remove(output.c_str());
}

}  // namespace
