// terminal_bytes_test.cpp - the terminal's bytes for every frame of the whole
// demo, at four sizes and four colour settings, against committed checksums
// (tests/data/terminal_bytes.sha256).
//
// Each case encodes the demo's frames in order, as the writer does for an
// xterm that takes every frame (cells of 8 x 17 pixels, REP, synchronized
// updates), and hashes every frame's bytes. The larger sizes are cut into
// parts of the demo that ctest runs side by side, each part starting on a
// terminal whose contents are unknown (as after a resize). A change to the picture
// machinery that is meant to change no byte is proved by these; one that
// changes them on purpose says why in its commit, with the new lines (the
// failure message gives them).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "platform/terminal/view.h"
#include "support/files.h"
#include "support/sha256.h"
#include "support/trace.h"

namespace {

struct BytesCase {
    std::string name;  // as the checksum file names it
    int columns, rows;
    ColourDepth depth;
    bool exactPalette;
    int part, parts;  // which of the demo's parts, of how many
};

std::vector<BytesCase> Cases() {
    std::vector<BytesCase> cases;
    // Columns, rows, and parts (about as much work each).
    const int sizes[4][3] = {{80, 25, 1}, {120, 40, 4}, {200, 60, 8}, {480, 127, 36}};
    const struct {
        const char* name;
        ColourDepth depth;
        bool exact;
    } colours[4] = {{"24bit", ColourDepth::Direct, false},
                    {"256", ColourDepth::Indexed, false},
                    {"16", ColourDepth::Sixteen, false},
                    {"16exact", ColourDepth::Sixteen, true}};
    for (const auto& size : sizes)
        for (const auto& c : colours)
            for (int part = 0; part < size[2]; part++) {
                std::string name = std::to_string(size[0]) + "x" + std::to_string(size[1]) + "_" + c.name;
                if (size[2] > 1) name += "_part" + std::to_string(part + 1) + "of" + std::to_string(size[2]);
                cases.push_back({name, size[0], size[1], c.depth, c.exact, part, size[2]});
            }
    return cases;
}

std::string ChecksumsPath() { return support::SourcePath("tests/data/terminal_bytes.sha256"); }

// The committed checksum of a case, or "" where the file has none.
std::string CommittedChecksum(const std::string& name) {
    std::istringstream lines(support::ReadText(ChecksumsPath()));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find("  ");
        if (space != std::string::npos && line.substr(space + 2) == name) return line.substr(0, space);
    }
    return "";
}

class TerminalBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(TerminalBytes, EveryFrameIsAsRecorded) {
    const BytesCase& c = GetParam();
    std::vector<uint8_t> trace;
    std::vector<support::TraceRecord> records;
    std::string why;
    ASSERT_TRUE(support::LoadFullDemoTrace(trace, why) && support::ParseTrace(trace, records, why)) << why;

    auto model = std::make_unique<ConsoleModel>();
    model->cursor = {0, 0};
    model->cursorVisible = false;
    model->title = "Vorpaline";
    TerminalView view;
    view.mode = TerminalMode::Automatic;
    view.colours.depth = c.depth;
    view.colours.exactPalette = c.exactPalette;
    auto screen = std::make_unique<TerminalScreen>();
    screen->columns = c.columns, screen->rows = c.rows;
    screen->cellWidth = 8, screen->cellHeight = 17;  // xterm's with DejaVu Sans Mono 10
    screen->synchronized = true;
    screen->repeat = true;
    auto state = std::make_unique<TerminalViewState>();
    support::Sha256 hash;
    std::string out;
    size_t frames = 0, bytes = 0;
    std::vector<size_t> cells;  // each frame's
    for (const support::TraceRecord& r : records)
        if (r.frames == 1) cells.push_back(r.cells);
    const size_t begin = cells.size() * (size_t)c.part / (size_t)c.parts;
    const size_t end = cells.size() * (size_t)(c.part + 1) / (size_t)c.parts;
    for (size_t i = begin; i < end; i++) {
        support::LoadTraceFrame(&trace[cells[i]], *model);
        out.clear();
        EncodeConsoleFrame(*screen, *model, view, false, *state, out);
        const uint64_t length = out.size();
        hash.Add(&length, sizeof length);  // so that bytes moved between frames count
        hash.Add(out.data(), out.size());
        frames++, bytes += out.size();
    }
    ASSERT_GT(cells.size(), 8000u);  // the whole demo
    const std::string actual = hash.HexDigest();
    EXPECT_EQ(actual, CommittedChecksum(c.name))
        << "The terminal's bytes changed (" << frames << " frames, " << bytes / frames << " bytes a frame). If that is "
        << "intended, say why in the commit, with this line in " << ChecksumsPath() << ":\n"
        << actual << "  " << c.name;
}

INSTANTIATE_TEST_SUITE_P(HeadlessFullDemo, TerminalBytes, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BytesCase>& info) { return info.param.name; });

}  // namespace
