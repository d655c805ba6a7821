// headless_outputs_test.cpp - pictures and videos of a headless run, and how
// a bad option, an unwritable output or a missing or failing ffmpeg end it:
// a message, exit code 2, and no file under the requested name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/pixels/cell_pixels.h"
#include "support/files.h"
#include "support/png_reader.h"
#include "support/run.h"
#include "support/trace.h"

using namespace support;

namespace {

// No file under the requested names and no temporary left beside them.
void ExpectNothingWritten(const TempDir& dir) {
    // Each leftover name is a failure of its own that doesn't end the test, so one run names them
    // all; an empty folder passes without a word.
    for (const std::string& name : dir.List()) ADD_FAILURE() << "left behind: " << name;
}

TEST(HeadlessOutputs, BadOptionsAndUnwritablePathsExitWithCode2) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // A plain file used as if it were a folder: opening a path below it fails whatever the user's
    // permissions are, so the case holds for the superuser too.
    const std::string notADirectory = dir / "plain-file";
    struct Case {
        std::vector<std::string> args;
        const char* message;  // part of the message on standard error
    };
    // `/` binds tighter than `+`, so "1:" + dir / "a.png" puts the time before the whole path.
    // Several numbers are in forms the C library's parsers would take ("0x10" is 16, " 16", "+2",
    // "1e3") and must still be refused. The "/./p.png" case names the same file in another
    // spelling, so comparing the texts alone would not find the clash.
    const std::vector<Case> cases = {
        {{"--trace", dir / "missing/out.trace", "--seconds", "1"}, "cannot write"},
        {{"--trace", notADirectory + "/out.trace", "--seconds", "1"}, "cannot write"},
        {{"--trace", dir.path(), "--seconds", "1"}, "cannot write"},
        {{"--png", "1:" + dir / "missing/a.png", "--seconds", "2"}, "cannot write"},
        {{"--png", "3:" + dir / "late.png", "--seconds", "2"}, "after the end"},
        {{"--png", "abc"}, "--png wants"},
        {{"--png", "-1:" + dir / "a.png"}, "--png wants"},
        {{"--png", "1e300:" + dir / "a.png"}, "--png wants"},
        {{"--png", "100001:" + dir / "a.png"}, "--png wants"},
        {{"--png", "0x10:" + dir / "a.png"}, "--png wants"},
        {{"--trace", dir / "a.trace", "--fps", "0x10"}, "--fps wants"},
        {{"--trace", dir / "a.trace", "--fps", " 16"}, "--fps wants"},
        {{"--trace", dir / "a.trace", "--scale", "+2"}, "--scale wants"},
        {{"--trace", dir / "a.trace", "--seconds", "1e3"}, "--seconds wants"},
        {{"--trace", dir / "t", "--png", "1:" + dir / "t"}, "is named by both --png 1 and --trace"},
        {{"--png", "1:" + dir / "p.png", "--png", "2:" + dir.path() + "/./p.png"}, "is named by both --png 1 and --png 2"},
        {{"--trace", dir / "a.trace", "--fps", "0"}, "--fps wants"},
        {{"--trace", dir / "a.trace", "--fps", "12.5"}, "--fps wants"},
        {{"--trace", dir / "a.trace", "--seconds", "-1"}, "--seconds wants"},
        {{"--trace", dir / "a.trace", "--scale", "9"}, "--scale wants"},
        {{"--trace"}, "missing file name"},
        {{"--video", dir / "a.avi"}, "must end in .mp4 or .gif"},
        {{"--seconds", "3"}, "go with --trace, --video, --png or --window"},
        {{"--window", "--plain"}, "--plain cannot be combined with --window"},
        {{"--frobnicate"}, "unknown option"},
    };
    for (const Case& c : cases) {
        std::string command;
        for (const std::string& arg : c.args) command += " " + arg;
        SCOPED_TRACE("vorpaline" + command);
        // Made afresh for each case, because the end of the loop removes it again; the cases that
        // name a path below it need it to exist as a file.
        ASSERT_TRUE(WriteFile(notADirectory, ""));
        RunResult result = RunProgram(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
        // Has to go before the folder is checked, or the test's own file would be reported as left
        // behind.
        unlink(notADirectory.c_str());
        ExpectNothingWritten(dir);
    }
}

TEST(HeadlessOutputs, MissingFfmpegExitsWithCode2) {
    // The second folder stays empty and becomes the whole PATH, so the lookup fails even on a
    // machine that has ffmpeg installed.
    TempDir dir, emptyPath;
    RunResult result =
        RunProgram({"--video", dir / "demo.mp4", "--seconds", "1"}, {.environment = {{"PATH", emptyPath.path()}}});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.errors.find("ffmpeg was not found"), std::string::npos) << result.errors;
    ExpectNothingWritten(dir);
}

// An ffmpeg that fails after reading some frames: the run is reported and
// no file keeps the requested name, even one the failing ffmpeg wrote.
TEST(HeadlessOutputs, FailingFfmpegExitsWithCode2) {
    TempDir dir, bin;
    const std::string fake = bin / "ffmpeg";
    // The loop leaves `last` holding the final argument, the output name, and the next line strips
    // its "file:" prefix. Reading up to 1000000 bytes first makes the failure come in the middle
    // of the stream, and the "partial" text gives the program a real file to clear away.
    ASSERT_TRUE(WriteFile(fake,
                          "#!/bin/sh\n"
                          "for last; do :; done\n"
                          "last=${last#file:}\n"
                          "head -c 1000000 > /dev/null\n"
                          "echo partial > \"$last\"\n"
                          "echo 'Conversion failed!' >&2\n"
                          "exit 1\n"));
    // The script can only be run as a command with its execute bit set.
    chmod(fake.c_str(), 0755);
    // The fake's folder comes first so that it wins over an installed ffmpeg; the system folders
    // stay because the script calls head.
    const std::string path = bin.path() + ":/usr/bin:/bin";
    for (const char* name : {"demo.mp4", "demo.gif"}) {
        SCOPED_TRACE(name);
        // A trace is asked for as well, though nothing is wrong with it: the empty folder expected
        // below shows that one failed output takes the others with it.
        RunResult result = RunProgram({"--video", dir / name, "--seconds", "2", "--trace", dir / "t.trace"},
                                      {.environment = {{"PATH", path}}});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.errors.find("ffmpeg failed (exit code 1)"), std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find("Conversion failed!"), std::string::npos) << result.errors;
        ExpectNothingWritten(dir);
    }
}

// Reads the frames of a trace: frame k is the k-th frame written.
std::vector<std::vector<uint8_t>> TraceFrames(const std::vector<uint8_t>& trace) {
    std::vector<TraceRecord> records;
    std::string why;
    EXPECT_TRUE(ParseTrace(trace, records, why)) << why;
    std::vector<std::vector<uint8_t>> frames;
    // Only records that carry one frame have cells to copy; the rest are passed over, so the index
    // in the result counts pictures and not records. `cells` is the offset of the frame's bytes
    // within the trace.
    for (const TraceRecord& r : records)
        if (r.frames == 1) frames.emplace_back(trace.begin() + r.cells, trace.begin() + r.cells + TRACE_FRAME_BYTES);
    return frames;
}

TEST(HeadlessOutputs, PicturesShowTheFrameOnScreenAtTheirTime) {
    TempDir dir;
    // At 50 frames a second frame k is on screen from k * 20 ms on:
    // 0.5 s shows frame 25, 0.519 s still frame 25, 0.52 s frame 26.
    struct Shot {
        const char* when;
        const char* name;
        size_t frame;
        int scale;
    };
    const Shot shots[] = {{"0", "first.png", 0, 1}, {"0.5", "a.png", 25, 1}, {"0.519", "b.png", 25, 1},
                          {"0.52", "c.png", 26, 2}, {"2", "last.png", 100, 1}};
    // --scale holds for a whole run, so the shots are split over two runs. Both write run.trace,
    // the second over the first, and each picture is compared with the trace of its own run.
    for (int scale : {1, 2}) {
        std::vector<std::string> args = {"--trace", dir / "run.trace", "--seconds", "2", "--scale", std::to_string(scale)};
        for (const Shot& shot : shots)
            if (shot.scale == scale) args.insert(args.end(), {"--png", std::string(shot.when) + ":" + dir / shot.name});
        RunResult result = RunProgram(args);
        ASSERT_EQ(result.exitCode, 0) << result.errors;
        const std::vector<std::vector<uint8_t>> frames = TraceFrames(ReadBytes(dir / "run.trace"));
        // 2 s at 50 frames a second is 100 frames, plus frame 0. A fatal check, since the shots
        // below index up to frame 100.
        ASSERT_EQ(frames.size(), 101u);
        for (const Shot& shot : shots) {
            if (shot.scale != scale) continue;
            SCOPED_TRACE(shot.name);
            PngImage image;
            std::string why;
            ASSERT_TRUE(ReadPalettePng(ReadBytes(dir / shot.name), image, why)) << why;
            static ConsoleCells cells;
            // A frame is two bytes a cell, character then attribute, row by row: with 80 columns,
            // cell 81 is row 1, column 1, from bytes 162 and 163. Every cell is set again for each
            // shot, so nothing carries over in the static array.
            for (int i = 0; i < CONSOLE_ROWS * CONSOLE_COLUMNS; i++) {
                cells[i / CONSOLE_COLUMNS][i % CONSOLE_COLUMNS].Char.UnicodeChar = frames[shot.frame][2 * i];
                cells[i / CONSOLE_COLUMNS][i % CONSOLE_COLUMNS].Attributes = frames[shot.frame][2 * i + 1];
            }
            std::vector<uint8_t> expected((size_t)PictureWidth(scale) * PictureHeight(scale));
            // The expected picture is drawn from the trace's cells, one palette index a pixel, so
            // this ties the picture to its frame and doesn't judge the drawing itself.
            DrawCellColours(cells, scale, expected.data());
            EXPECT_EQ(image.width, (uint32_t)PictureWidth(scale));
            // Comparing the vectors compares their sizes too, which covers the height.
            EXPECT_TRUE(image.indices == expected) << "the picture is not frame " << shot.frame;
        }
    }
    const std::vector<std::string> expectedNames = {"a.png", "b.png", "c.png", "first.png", "last.png", "run.trace"};
    EXPECT_EQ(dir.List(), expectedNames);
}

// What ffprobe says about the video, without the line end.
std::string Probe(const std::string& video, const std::vector<std::string>& arguments) {
    std::vector<std::string> args = {"-v", "error"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    args.push_back(video);
    RunResult result = RunProgram(args, {.program = "ffprobe"});
    // Doesn't stop the test: the output is returned all the same, and the caller's comparison then
    // fails too.
    EXPECT_EQ(result.exitCode, 0) << "ffprobe (scripts/install-deps.sh test installs it): " << result.errors;
    std::string output = result.output;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

TEST(HeadlessOutputs, VideoHasOneFramePerFrameAndTheSoundtrack) {
    TempDir dir;
    RunResult result = RunProgram({"--video", dir / "demo.mp4", "--seconds", "2", "--fps", "25"});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    const std::string video = dir / "demo.mp4";
    // 2 s at 25 frames a second, and the frame after the ESC poll.
    EXPECT_EQ(Probe(video, {"-count_frames", "-select_streams", "v:0", "-show_entries", "stream=nb_read_frames", "-of",
                            "csv=p=0"}),
              "51");
    EXPECT_EQ(Probe(video, {"-select_streams", "v:0", "-show_entries", "stream=codec_name,width,height,r_frame_rate",
                            "-of", "csv=p=0"}),
              "h264,640,400,25/1");
    EXPECT_EQ(Probe(video, {"-select_streams", "a:0", "-show_entries", "stream=codec_name", "-of", "csv=p=0"}), "aac");
    const double duration = atof(Probe(video, {"-show_entries", "format=duration", "-of", "csv=p=0"}).c_str());
    // 51 / 25 is 2.04 s, with room for about one frame either way. The container lasts as long as
    // its longest stream, so a soundtrack running on past the pictures would show here.
    EXPECT_NEAR(duration, 51.0 / 25, 0.05);
    const std::vector<std::string> expectedNames = {"demo.mp4"};
    EXPECT_EQ(dir.List(), expectedNames);
}

}  // namespace
