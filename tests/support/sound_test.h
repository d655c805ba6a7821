// sound_test.h - the sound tests' fixture: fixture paths, a fake clock, a WAV
// reader, waiting for the decoder.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound.h"
#include "platform/sound/sound_clock.h"
#include "platform/sound/sound_internal.h"
#include "support/files.h"

inline std::string SoundFixture(const char* name) { return support::SourcePath("tests/fixtures/sound/") + name; }

// The samples of a 16-bit PCM WAV file, interleaved; empty if unreadable.
inline std::vector<int16_t> ReadWavSamples(const std::string& path, int* channels) {
    std::vector<int16_t> samples;
    const std::vector<uint8_t> bytes = support::ReadBytes(path);
    auto u32 = [&](size_t at) { return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24; };
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = u32(at + 4);
        if (memcmp(&bytes[at], "fmt ", 4) == 0) *channels = bytes[at + 10] | bytes[at + 11] << 8;
        if (memcmp(&bytes[at], "data", 4) == 0) {
            size = std::min<uint32_t>(size, uint32_t(bytes.size() - at - 8));
            samples.resize(size / 2);
            memcpy(samples.data(), &bytes[at + 8], samples.size() * 2);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

// Waits (at most 10 s) until the background decoder has finished the track.
inline bool WaitForDecoding(FSOUND_SAMPLE* track) {
    for (int i = 0; i < 10000; i++) {
        if (track->decoded.load(std::memory_order_acquire) == track->length) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A clock the tests move by hand (the audio callback reads it too).
struct FakeTime {
    static inline std::atomic<int64_t> nanoseconds{0};
    static inline double milliseconds = 0;
    static int64_t Now() { return nanoseconds; }
    static double VirtualNow() { return milliseconds; }
};

// Every sound test starts from a closed library and a fake clock, and leaves
// the library closed and the clocks as they were.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSOUND_Close();
        FakeTime::nanoseconds = 1'000'000'000;
        FakeTime::milliseconds = 0;
        SoundSetTimeSource(FakeTime::Now);
        SoundSetVirtualTimeSource(FakeTime::VirtualNow);
        SoundSetClockMode(SoundClockMode::WallClock);
    }
    void TearDown() override {
        FSOUND_Close();
        SoundSetTimeSource(nullptr);
        SoundSetVirtualTimeSource(nullptr);
        SoundSetClockMode(SoundClockMode::Device);
    }
    FSOUND_SAMPLE* LoadFixture(const char* name) {
        EXPECT_TRUE(FSOUND_Init(22050, 16, 8));
        return FSOUND_Sample_Load(-1, SoundFixture(name).c_str(), 304, 0, 0);
    }
    static void Advance(double seconds) { FakeTime::nanoseconds += int64_t(seconds * 1e9); }
};
