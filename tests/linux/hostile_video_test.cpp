// hostile_video_test.cpp - an ffmpeg that misbehaves without failing: one
// that stalls (takes no frames, or never finishes) is stopped after its
// deadline with a clear error, and one that ends well but writes no frame
// publishes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/headless/video.h"
#include "support/files.h"
#include "support/run.h"

using namespace support;

namespace {

// A fake ffmpeg, first on PATH, running `script`.
std::string FakeFfmpeg(const TempDir& bin, const std::string& script) {
    const std::string fake = bin / "ffmpeg";
    EXPECT_TRUE(WriteFile(fake, "#!/bin/sh\n" + script));
    chmod(fake.c_str(), 0755);
    return bin.path() + ":/usr/bin:/bin";
}

TEST(HostileVideo, AnFfmpegThatEndsWellButWritesNoFramePublishesNothing) {
    TempDir dir, bin;
    const std::string path = FakeFfmpeg(bin, "cat > /dev/null\nexit 0\n");
    for (const char* name : {"out.mp4", "out.gif"}) {
        SCOPED_TRACE(name);
        RunResult result = RunProgram({"--video", dir / name, "--seconds", "1"}, {.environment = {{"PATH", path}}, .timeoutSeconds = 30});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.errors.find("ffmpeg ended without error but wrote no frame"), std::string::npos) << result.errors;
        for (const std::string& left : dir.List()) ADD_FAILURE() << "left behind: " << left;
    }
}

// The encoder's calls with a deadline of one second; each case in a child
// of its own, so that a stall fails the test instead of holding it.
TEST(HostileVideo, AStalledFfmpegIsStoppedAfterItsDeadline) {
    struct Case {
        const char* what;
        const char* script;
        const char* error;
    } cases[] = {
        {"takes no frames", "exec sleep 60\n", "ffmpeg took no frames for 1 s and was stopped"},
        {"never finishes", "cat > /dev/null\nexec sleep 60\n", "ffmpeg wrote nothing for 1 s and was stopped"},
    };
    for (const Case& c : cases) {
        TempDir dir, bin;
        const std::string path = FakeFfmpeg(bin, c.script);
        const std::string output = dir / "out.mp4";
        const std::string expected = c.error;
        RunResult result = RunInChild(
            [&] {
                setenv("PATH", path.c_str(), 1);
                VideoSettings settings;
                settings.outputPath = output;
                settings.width = 64, settings.height = 40;
                settings.soundtrackPath = "/dev/null";
                settings.stallSeconds = 1;
                std::string error;
                if (!StartVideo(settings, error)) return 10;
                const std::vector<uint8_t> frame(64 * 40 * 3, 0x80);
                const auto start = std::chrono::steady_clock::now();
                bool written = true;
                for (int i = 0; i < 2000 && written; i++) written = WriteVideoFrame(frame.data(), error);
                if (written && FinishVideo(error)) return 11;
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                fprintf(stderr, "%s (%.1f s)\n", error.c_str(), seconds);
                return error == expected && seconds < 3 ? 0 : 12;
            },
            {.timeoutSeconds = 10});
        EXPECT_FALSE(result.timedOut) << c.what;
        EXPECT_EQ(result.exitCode, 0) << c.what << ": " << result.errors;
    }
}

}  // namespace
