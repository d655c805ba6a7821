// Tests of tools/content_report: the per-scene brightness it reads from a
// frame trace, and its refusal of files that are not whole traces.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run.h"

using namespace support;

namespace {

// Runs the tool, built next to the demo, on a trace.
RunResult ContentReport(const std::string& trace) {
    return RunProgram({"--trace", trace}, {.program = BuildPath("content_report")});
}

void PutInt32(std::vector<uint8_t>& out, int32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back((uint8_t)((uint32_t)v >> shift));
}

// One iteration of a trace, with one frame of 4000 equal cells or none.
void PutRecord(std::vector<uint8_t>& out, int32_t scene, bool frame, uint8_t glyph = 0, uint8_t attribute = 0) {
    PutInt32(out, 0);
    PutInt32(out, 20);
    PutInt32(out, scene);
    PutInt32(out, frame ? 1 : 0);
    if (frame)
        for (int i = 0; i < 4000; i++) out.insert(out.end(), {glyph, attribute});
}

// The report's line for a scene.
std::string SceneLine(const std::string& output, int scene) {
    char start[16];
    snprintf(start, sizeof start, "%5d  ", scene);
    size_t at = output.find(std::string("\n") + start);
    if (at == std::string::npos) return "";
    return output.substr(at + 1, output.find('\n', at + 1) - at - 1);
}

TEST(ContentReport, SharesOfNearBlackFramesAndMeanBrightnessPerScene) {
    TempDir dir;
    std::vector<uint8_t> trace = {'V', 'T', 'R', 'A', 'C', 'E', '0', '1'};
    PutRecord(trace, -1, true, 32, 0x0F);  // the ready prompt: not reported
    PutRecord(trace, 2, true, 32, 0x00);   // black
    PutRecord(trace, 2, false);            // an iteration without a frame
    PutRecord(trace, 2, true, 219, 0x0F);  // white full blocks
    PutRecord(trace, 5, true, 177, 0x07);  // half grey (192) over black: luma 0.376
    PutRecord(trace, 5, true, 176, 0x01);  // a quarter of dark blue: luma 0.009, near black
    ASSERT_TRUE(WriteFile(dir / "demo.trace", trace));
    RunResult r = ContentReport(dir / "demo.trace");
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(SceneLine(r.output, 2), "    2       2      50.0 %   0.500    0.000");
    EXPECT_EQ(SceneLine(r.output, 5), "    5       2      50.0 %   0.193    0.009");
    EXPECT_EQ(SceneLine(r.output, 3), "    3       0");
}

TEST(ContentReport, RefusesFilesThatAreNotWholeTraces) {
    TempDir dir;
    std::vector<uint8_t> whole = {'V', 'T', 'R', 'A', 'C', 'E', '0', '1'};
    PutRecord(whole, 0, true, 32, 0);
    std::vector<uint8_t> cutInFrame(whole.begin(), whole.end() - 100);
    std::vector<uint8_t> cutInHeader(whole.begin(), whole.begin() + 8 + 10);
    std::vector<uint8_t> badScene = {'V', 'T', 'R', 'A', 'C', 'E', '0', '1'};
    PutRecord(badScene, 99, false);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* problem;
    } cases[] = {
        {"empty", {}, "not a frame trace"},
        {"other", {'P', 'N', 'G', 0, 0, 0, 0, 0, 0}, "not a frame trace"},
        {"cut-in-frame", cutInFrame, "ends inside a frame"},
        {"cut-in-header", cutInHeader, "ends inside a record header"},
        {"bad-scene", badScene, "has scene 99"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(dir / c.name, c.bytes));
        RunResult r = ContentReport(dir / c.name);
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_NE(r.errors.find(dir / c.name), std::string::npos) << c.name << ": " << r.errors;
        EXPECT_NE(r.errors.find(c.problem), std::string::npos) << c.name << ": " << r.errors;
    }
    RunResult missing = ContentReport(dir / "missing");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.errors.find("cannot open " + (dir / "missing")), std::string::npos) << missing.errors;
}

}  // namespace
