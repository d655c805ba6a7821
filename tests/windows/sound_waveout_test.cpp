// sound_waveout_test.cpp - the sound calls on Windows: Media Foundation's
// decoding and the ACM fallback give the same track, and waveOut plays it
// with the position following the samples played. Under wine the device is a
// PulseAudio null sink (scripts/test-windows.sh starts one).
#include <windows.h>
#include <mmsystem.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/sound/win32/win32_decode.h"
#include "support/sound_test.h"

namespace {

class WindowsSound : public SoundTest {
protected:
    void TearDown() override {
        SoundDecodeWithAcmOnly(false);
        SoundTest::TearDown();
    }
};

// The ACM keeps the encoder's delay and padding; trimmed with the LAME tag's
// numbers, its track is Media Foundation's, sample for sample in place.
TEST_F(WindowsSound, AcmFallbackGivesTheSameTrackAsMediaFoundation) {
    for (const char* name : {"track.mp3", "low.mp3"}) {
        SCOPED_TRACE(name);
        FSOUND_SAMPLE* track = LoadFixture(name);
        ASSERT_NE(track, nullptr);
        ASSERT_TRUE(WaitForDecoding(track));
        const std::vector<int16_t> mf(track->pcm.get(), track->pcm.get() + track->length * 2);
        const int rate = SoundTrackRate();
        FSOUND_Close();

        SoundDecodeWithAcmOnly(true);
        track = LoadFixture(name);
        ASSERT_NE(track, nullptr);
        ASSERT_TRUE(WaitForDecoding(track));
        EXPECT_EQ(SoundTrackRate(), rate);
        ASSERT_EQ(track->length * 2, (int64_t)mf.size());
        // Two decoders round differently; what matters is that no sample is shifted.
        double signal = 0, noise = 0;
        for (size_t i = 0; i < mf.size(); i++) {
            signal += double(mf[i]) * mf[i];
            noise += double(mf[i] - track->pcm[i]) * (mf[i] - track->pcm[i]);
        }
        EXPECT_GT(10 * std::log10(signal / (noise + 1)), 40.0);
        FSOUND_Close();
        SoundDecodeWithAcmOnly(false);
    }
}

TEST_F(WindowsSound, WaveOutPlaysAndThePositionFollowsTheSamplesPlayed) {
    ASSERT_GT(waveOutGetNumDevs(), 0u) << "no waveOut device: under wine, start PulseAudio (scripts/test-windows.sh)";
    SoundSetTimeSource(nullptr);
    SoundSetClockMode(SoundClockMode::Device);
    ASSERT_TRUE(FSOUND_Init(22050, 16, 8));
    const std::string path = std::string(VORPALINE_SOURCE_DIR) + "/data/Ombrelune.mp3";
    FSOUND_SAMPLE* track = FSOUND_Sample_Load(-1, path.c_str(), 304, 0, 0);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(FSOUND_PlaySound(0, track), 0);
    EXPECT_TRUE(SoundPlaysThroughDevice());
    // The device may take a while to settle: wine's runs slow for its first
    // second or so (into PulseAudio) ...
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    while (FSOUND_GetCurrentPosition(0) < 1.5 * SoundTrackRate() && Clock::now() - start < std::chrono::seconds(6))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // ... and then its position runs at the track's rate. A machine busy with
    // other work can starve wine's sound thread for a while, so the rate is
    // taken over up to three stretches and the one nearest the track's
    // counts; a wrong rate (a channel or sample-rate mistake) is wrong in all.
    double nearest = 0;
    for (int attempt = 0; attempt < 3 && std::fabs(nearest - 1.0) > 0.1; attempt++) {
        const Clock::time_point from = Clock::now();
        const unsigned first = FSOUND_GetCurrentPosition(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const unsigned second = FSOUND_GetCurrentPosition(0);
        const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
        EXPECT_GT(first, 0u);
        const double rate = (second - first) / (seconds * SoundTrackRate());
        if (std::fabs(rate - 1.0) < std::fabs(nearest - 1.0)) nearest = rate;
    }
    EXPECT_NEAR(nearest, 1.0, 0.1);
    EXPECT_TRUE(SoundPlaysThroughDevice());
    // A seek moves it there.
    ASSERT_TRUE(FSOUND_SetCurrentPosition(0, 2000000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const unsigned sought = FSOUND_GetCurrentPosition(0);
    EXPECT_GE(sought, 2000000u);
    EXPECT_LT(sought, 2000000u + 44100u);
    FSOUND_Close();
}

}  // namespace
