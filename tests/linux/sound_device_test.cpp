// sound_device_test.cpp - playing through SDL: without any device the clock
// takes over; through SDL's file-writing driver the track's own PCM comes out.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "support/files.h"
#include "support/sound_test.h"

namespace {

class SoundDevice : public SoundTest {
protected:
    void TearDown() override {
        SoundTest::TearDown();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("AUDIODEV");
        unsetenv("PULSE_SERVER");
    }
};

// A sound system asked for that SDL does not have is no device: the wall
// clock keeps the soundtrack's time.
TEST_F(SoundDevice, AnAudioDriverSdlDoesNotHaveIsNoDevice) {
    SoundSetClockMode(SoundClockMode::Device);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_TRUE(FSOUND_Init(22050, 16, 8));
    FSOUND_SAMPLE* track = FSOUND_Sample_Load(-1, SoundFixture("track.mp3").c_str(), 304, 0, 0);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(FSOUND_PlaySound(0, track), 0);
    EXPECT_FALSE(SoundPlaysThroughDevice());
    FakeTime::nanoseconds += 10'000'000;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 441u);
    FSOUND_Close();
    setenv("SDL_AUDIODRIVER", "no-such-driver,DISK", 1);  // any one of a list will do
    EXPECT_TRUE(FSOUND_Init(22050, 16, 8));
    FSOUND_Close();
    // Without a device to open, the setting plays no part.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SoundSetClockMode(SoundClockMode::WallClock);
    EXPECT_TRUE(FSOUND_Init(22050, 16, 8));
}

TEST_F(SoundDevice, WithoutAnyDeviceTheWallClockRuns) {
    // ALSA asked for a device that is not there (or not even ALSA to be had).
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "no-such-device", 1);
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

// A sound server that takes the connection and never answers holds the
// device's opening for many seconds: ending the program must not wait for it.
TEST_F(SoundDevice, ClosingNeverWaitsForAnOpeningThatHangs) {
    support::TempDir folder;
    const std::string socketPath = folder / "native";
    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(server, (struct sockaddr*)&address, sizeof address), 0);
    ASSERT_EQ(listen(server, 8), 0);
    std::atomic<bool> stop{false};
    std::vector<int> held;
    std::thread silent([&] {  // accepts every connection and says nothing
        while (!stop) {
            struct pollfd p = {server, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) held.push_back(accept(server, nullptr, nullptr));
        }
    });
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);
    SoundSetTimeSource(nullptr);
    SoundSetClockMode(SoundClockMode::Device);
    FSOUND_SAMPLE* track = LoadFixture("track.mp3");
    ASSERT_NE(track, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the opening is under way
    const auto start = std::chrono::steady_clock::now();
    FSOUND_Close();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 0.5);
    stop = true;
    silent.join();
    for (int fd : held) close(fd);  // the abandoned opening now fails and cleans up
    close(server);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST_F(SoundDevice, DiskDriverWritesTheTracksSamples) {
    support::TempDir dir;
    const std::string output = dir / "disk.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    SoundSetClockMode(SoundClockMode::Device);
    FSOUND_SAMPLE* track = LoadFixture("track.mp3");
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(WaitForDecoding(track));
    std::vector<int16_t> pcm(track->pcm.get(), track->pcm.get() + track->length * 2);

    // The disk driver plays but the (here fake) wall clock keeps time: exact
    // positions, and the end stops the device.
    ASSERT_EQ(FSOUND_PlaySound(0, track), 0);
    EXPECT_TRUE(SoundPlaysThroughDevice());
    EXPECT_TRUE(FSOUND_SetCurrentPosition(0, 40000));
    FakeTime::nanoseconds += 10'000'000;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), 40441u);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    FakeTime::nanoseconds += 1'000'000'000;
    EXPECT_EQ(FSOUND_GetCurrentPosition(0), unsigned(track->length));
    EXPECT_FALSE(SoundPlaysThroughDevice());

    // From the top, for about the track's length in real time.
    ASSERT_EQ(FSOUND_PlaySound(0, track), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    FSOUND_Close();
    const std::vector<uint8_t> bytes = support::ReadBytes(output);
    std::vector<int16_t> written(bytes.size() / 2);
    memcpy(written.data(), bytes.data(), written.size() * 2);

    // The first run: samples from 40000 on.
    auto firstRun = std::search(written.begin(), written.end(), pcm.begin() + 80000, pcm.begin() + 82000);
    ASSERT_NE(firstRun, written.end()) << "the samples from the seek target are not in the output";
    // The second run: find a piece of the sweeps, and from it the start.
    auto piece = std::search(firstRun + 2000, written.end(), pcm.begin() + 20000, pcm.begin() + 22000);
    ASSERT_NE(piece, written.end()) << "the second run is not in the output";
    size_t start = size_t(piece - written.begin()) - 20000;
    size_t count = std::min(pcm.size(), written.size() - start);
    // SDL's disk driver falls behind real time on a busy machine: a good part
    // of the track, however much that is, must be the track's samples.
    EXPECT_GT(count, pcm.size() / 4);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + count, written.begin() + start));
}

}  // namespace
