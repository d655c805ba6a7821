// sound_load_test.cpp - loading the soundtrack: exact decoding of a tagged
// MP3, other rates, and the files that must be refused.
#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

#include <cmath>
#include <filesystem>

#include "support/files.h"
#include "support/sound_test.h"

namespace {

class SoundLoad : public SoundTest {};

int ThreadCount() {
    int count = 0;
#ifdef _WIN32
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
#else
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') count++;
        closedir(tasks);
    }
#endif
    return count;
}

// The lag at which `decoded` best matches `reference` (both interleaved
// stereo), searched around frame `from` over `window` frames.
int BestLag(const int16_t* decoded, const std::vector<int16_t>& reference, int from, int window, int maxLag) {
    int best = 0;
    double bestScore = -1e300;
    for (int lag = -maxLag; lag <= maxLag; lag++) {
        double score = 0;
        for (int i = from; i < from + window; i++)
            for (int c = 0; c < 2; c++) score += double(decoded[(i + lag) * 2 + c]) * reference[i * 2 + c];
        if (score > bestScore) bestScore = score, best = lag;
    }
    return best;
}

TEST_F(SoundLoad, TaggedMp3DecodesToTheWavsExactSamples) {
    int channels = 0;
    std::vector<int16_t> wav = ReadWavSamples(SoundFixture("track.wav"), &channels);
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(wav.size(), 48510u * 2);

    FSOUND_SAMPLE* track = LoadFixture("track.mp3");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(SoundTrackRate(), 44100);
    EXPECT_EQ(SoundTrackLength(), 48510);
    ASSERT_TRUE(WaitForDecoding(track));

    // Sample 0 is the first real sample: the click after 0.1 s of silence
    // and the two sweeps line up with the WAV at lag 0 (an encoder delay
    // left in would show as a lag of 576 or more).
    EXPECT_EQ(BestLag(track->pcm.get(), wav, 3000, 4096, 1200), 0);
    // And the decoded sound is the WAV's, within what 128 kbit/s allows.
    double signal = 0, noise = 0;
    for (size_t i = 0; i < wav.size(); i++) {
        signal += double(wav[i]) * wav[i];
        noise += double(wav[i] - track->pcm[i]) * (wav[i] - track->pcm[i]);
    }
    EXPECT_GT(10 * std::log10(signal / noise), 15.0);
}

TEST_F(SoundLoad, OtherRatesKeepTheirRateAndMonoBecomesStereo) {
    FSOUND_SAMPLE* track = LoadFixture("low.mp3");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(SoundTrackRate(), 22050);
    EXPECT_EQ(SoundTrackLength(), 11025);
    ASSERT_TRUE(WaitForDecoding(track));
    int differing = 0, loud = 0;
    for (int64_t i = 0; i < track->length; i++) {
        differing += track->pcm[i * 2] != track->pcm[i * 2 + 1];
        loud += std::abs(track->pcm[i * 2]) > 8000;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(loud, 1000);
}

TEST_F(SoundLoad, RefusesFilesWithoutAudio) {
    support::TempDir folder;
    std::vector<uint8_t> mp3 = support::ReadBytes(SoundFixture("track.mp3"));
    ASSERT_GT(mp3.size(), 2000u);
    std::vector<uint8_t> random(20000);
    uint32_t state = 12345;
    for (uint8_t& b : random) b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    std::string text;
    for (int i = 0; i < 200; i++) text += "This is a text file, not an MP3 at all.\n";

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* problem;
    };
    std::vector<Case> cases = {
        {"empty.mp3", {}, "is empty"},
        {"random.mp3", random, "is not an MP3 file"},
        {"text.mp3", std::vector<uint8_t>(text.begin(), text.end()), "is not an MP3 file"},
        // Inside the LAME tag frame; then the tag and part of the first audio frame.
        {"header.mp3", std::vector<uint8_t>(mp3.begin(), mp3.begin() + 300), "not one MP3 audio frame decodes"},
        {"cut.mp3", std::vector<uint8_t>(mp3.begin(), mp3.begin() + 600), "not one MP3 audio frame decodes"},
    };
    ASSERT_TRUE(FSOUND_Init(22050, 16, 8));
    {
        // GoogleTest on Windows starts a thread of its own to watch the
        // first trace a test keeps: let it do that before counting.
        SCOPED_TRACE("before counting");
    }
    int threads = ThreadCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder / c.name;
        ASSERT_TRUE(support::WriteFile(path, c.bytes));
        testing::internal::CaptureStderr();
        EXPECT_EQ(FSOUND_Sample_Load(-1, path.c_str(), 304, 0, 0), nullptr);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(path), std::string::npos) << said;
        EXPECT_NE(said.find(c.problem), std::string::npos) << said;
        EXPECT_EQ(SoundTrackRate(), 0);
    }
    std::vector<std::string> unreadable = {"tests/fixtures/sound/missing.mp3", "tests/fixtures/sound"};
#ifndef _WIN32
    unreadable.push_back(folder / "pipe.mp3");  // must not wait for a writer
    mkfifo(unreadable.back().c_str(), 0666);
#endif
    for (const std::string& name : unreadable) {
        const char* path = name.c_str();
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(FSOUND_Sample_Load(-1, path, 304, 0, 0), nullptr);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(path), std::string::npos);
    }
#ifdef _WIN32
    // Threads that earlier tests' Media Foundation and waveOut left may end
    // meanwhile; a decoder thread left behind would still show.
    EXPECT_LE(ThreadCount(), threads);
#else
    EXPECT_EQ(ThreadCount(), threads);
#endif
}

// A soundtrack far larger than any the demo has is refused before it costs
// memory: a file over 32 MB unread, a track over 2^25 samples undecoded.
TEST_F(SoundLoad, RefusesOversizedFilesAndTracks) {
    support::TempDir folder;
    const std::string big = folder / "big.mp3", longTrack = folder / "long.mp3";
    std::vector<uint8_t> start = support::ReadBytes(SoundFixture("track.mp3"));
    ASSERT_TRUE(support::WriteFile(big, start));
    std::filesystem::resize_file(big, (uintmax_t(32) << 20) + 1);  // sparse where the disk allows
    // 30000 silent frames of MPEG-1 layer III, 32 kbit/s at 48 kHz, mono:
    // 2.9 MB that decode to 34,560,000 samples.
    std::vector<uint8_t> frame = {0xFF, 0xFB, 0x14, 0xC0};
    frame.resize(96, 0);
    std::vector<uint8_t> frames;
    for (int i = 0; i < 30000; i++) frames.insert(frames.end(), frame.begin(), frame.end());
    ASSERT_TRUE(support::WriteFile(longTrack, frames));
    struct Case {
        std::string path;
        const char* problem;
    } cases[] = {
        {big, "is too large for a soundtrack: 33554433 bytes, more than 33554432"},
        {longTrack, "is too long: 34560000 samples, more than 33554432 (about 12 minutes)"},
    };
    ASSERT_TRUE(FSOUND_Init(22050, 16, 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(FSOUND_Sample_Load(-1, c.path.c_str(), 304, 0, 0), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "vorpaline: " + c.path + ": " + c.problem + "\n");
        unlink(c.path.c_str());
    }
}

TEST_F(SoundLoad, TruncatedFileLoadsWhatDecodes) {
    std::vector<uint8_t> mp3 = support::ReadBytes(SoundFixture("track.mp3"));
    support::TempDir dir;
    std::string path = dir / "half.mp3";
    ASSERT_TRUE(support::WriteFile(path, std::vector<uint8_t>(mp3.begin(), mp3.begin() + mp3.size() / 2)));
    ASSERT_TRUE(FSOUND_Init(22050, 16, 8));
    FSOUND_SAMPLE* track = FSOUND_Sample_Load(-1, path.c_str(), 304, 0, 0);
    ASSERT_NE(track, nullptr);
    EXPECT_GT(SoundTrackLength(), 10000);
    EXPECT_LT(SoundTrackLength(), 48510);
    EXPECT_TRUE(WaitForDecoding(track));
}

TEST_F(SoundLoad, InitAndCloseInAnyOrder) {
    FSOUND_Close();  // before any Init
    FSOUND_Close();
    EXPECT_EQ(FSOUND_Sample_Load(-1, SoundFixture("track.mp3").c_str(), 304, 0, 0), nullptr);  // not started
    FSOUND_SAMPLE* first = LoadFixture("track.mp3");
    ASSERT_NE(first, nullptr);
    // A second load replaces the first; a failed one leaves the track alone.
    FSOUND_SAMPLE* second = FSOUND_Sample_Load(-1, SoundFixture("low.mp3").c_str(), 304, 0, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(FSOUND_PlaySound(0, second), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(FSOUND_Sample_Load(-1, "tests/fixtures/sound/missing.mp3", 304, 0, 0), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(SoundTrackRate(), 22050);
    FSOUND_Close();
    FSOUND_Close();
    EXPECT_EQ(SoundTrackRate(), 0);
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 0u);
    EXPECT_EQ(FSOUND_PlaySound(0, second), -1);
}

}  // namespace
