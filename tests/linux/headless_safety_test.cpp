// headless_safety_test.cpp - what a headless run does to the files around
// it: a pipe, a device or a link as an output, a signal in the middle of a
// run, closed standard streams, a colon in a video's name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/run.h"
#include "support/trace.h"

using namespace support;

namespace {

// Reads fd until its end, while the program runs.
std::vector<uint8_t> ReadAll(int fd) {
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

void ExpectTrace(const std::vector<uint8_t>& trace) {
    std::vector<TraceRecord> records;
    std::string why;
    EXPECT_TRUE(ParseTrace(trace, records, why)) << why;
    EXPECT_GE(records.size(), 2u);
}

const std::vector<std::string> SHORT_RUN = {"--seconds", "0.2", "--fps", "10"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Each kind of destination: a named pipe and standard output as a pipe are
// written in place and stay what they are; a link stays a link and its file
// gets the content, even a file not there yet.
TEST(HeadlessSafety, PipesAreWrittenInPlaceAndLinksFollowed) {
    TempDir dir, elsewhere;
    enum Kind { NamedPipe, Link, StandardOutput };
    struct Case {
        const char* what;
        Kind kind;
        std::function<void(const std::string&)> make;  // makes the destination at the path
    } cases[] = {
        {"a named pipe", NamedPipe, [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"a link to a file", Link,
         [&](const std::string& path) {
             ASSERT_TRUE(WriteFile(elsewhere / "target", ""));
             ASSERT_EQ(symlink((elsewhere / "target").c_str(), path.c_str()), 0);
         }},
        {"a link to no file yet", Link,
         [&](const std::string& path) { ASSERT_EQ(symlink((elsewhere / "target").c_str(), path.c_str()), 0); }},
        {"/dev/stdout, a pipe", StandardOutput, [](const std::string&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string destination = c.kind == StandardOutput ? "/dev/stdout" : dir / "out.trace";
        c.make(destination);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        int reader = ends[0];
        if (c.kind == NamedPipe) {  // read it while the program writes
            close(ends[0]);
            reader = open(destination.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(reader, 0);
        }
        RunOptions toThePipe;
        toThePipe.prepare = [&] { dup2(ends[1], 1); };
        Child child = StartProgram(With({"--trace", destination}, SHORT_RUN), toThePipe);
        close(ends[1]);
        std::vector<uint8_t> piped = ReadAll(reader);
        close(reader);
        const RunResult run = child.Finish();
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        struct stat info;
        if (c.kind == StandardOutput) {
            ExpectTrace(piped);
            continue;
        } else if (c.kind == NamedPipe) {
            ExpectTrace(piped);
            ASSERT_EQ(lstat(destination.c_str(), &info), 0);
            EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe was replaced";
        } else {
            ASSERT_EQ(lstat(destination.c_str(), &info), 0);
            EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
            ExpectTrace(ReadBytes(elsewhere / "target"));
            const std::vector<std::string> onlyTheTarget = {"target"};
            EXPECT_EQ(elsewhere.List(), onlyTheTarget);
            unlink((elsewhere / "target").c_str());
        }
        unlink(destination.c_str());
        EXPECT_TRUE(dir.List().empty());
    }
}

// SIGINT, SIGTERM or SIGHUP in the middle of a rendering: ffmpeg stops, no
// temporary is left (not even one ffmpeg would finish later), and the
// program ends by the signal.
TEST(HeadlessSafety, AnEndingSignalLeavesNoTemporaries) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        Child child =
            StartProgram({"--video", dir / "demo.mp4", "--trace", dir / "demo.trace", "--png", "100:" + dir / "late.png"});
        // Until the rendering is well under way: the trace has grown.
        bool started = false;
        for (int i = 0; i < 1200 && !started; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (const std::string& name : dir.List())
                if (name.find("demo.trace.partial-") != std::string::npos && ReadBytes(dir / name).size() > 400000)
                    started = true;
        }
        ASSERT_TRUE(started) << child.Finish(1).errors;
        kill(child.pid(), signal);
        const RunResult run = child.Finish();
        EXPECT_EQ(run.signal, signal) << run.errors;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // time for a left ffmpeg to write
        EXPECT_EQ(dir.List(), std::vector<std::string>{});
    }
}

// With standard error (or more) closed, an output file must not take its
// number and receive the program's texts.
TEST(HeadlessSafety, ClosedStandardStreamsTakeNoOutput) {
    TempDir dir;
    for (const std::vector<int>& closed : std::vector<std::vector<int>>{{2}, {1, 2}, {0, 1, 2}}) {
        SCOPED_TRACE(std::to_string(closed.size()) + " closed");
        RunOptions closing;
        closing.prepare = [&] {
            for (int fd : closed) close(fd);
        };
        EXPECT_EQ(RunProgram(With({"--trace", dir / "out.trace"}, SHORT_RUN), closing).exitCode, 0);
        ExpectTrace(ReadBytes(dir / "out.trace"));
        unlink((dir / "out.trace").c_str());
    }
}

// ffmpeg takes "a:b/x.gif" as a protocol unless it is told it is a file.
TEST(HeadlessSafety, AColonInAVideoNameIsAFileName) {
    TempDir dir;
    ASSERT_EQ(symlink(VORPALINE_SOURCE_DIR "/data", (dir / "data").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "a:b").c_str(), 0755), 0);
    RunOptions options;
    options.directory = dir.path();
    RunResult result = RunProgram(With({"--video", "a:b/x.gif"}, SHORT_RUN), options);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(ReadText(dir / "a:b/x.gif").substr(0, 6), "GIF89a");
}

}  // namespace
