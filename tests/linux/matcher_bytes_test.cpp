// matcher_bytes_test.cpp - the row matcher prices its looks in the bytes the
// encoder then sends for them.
//
// Rows of the whole demo's frames on the console's own 80 x 25 grid: the
// matcher chooses each row's looks and says what they cost; the encoder
// then draws that row alone, from a cleared terminal, and what it sends
// for the cells is counted. Both count with the byte model (cellfit/bytes.h),
// but they are not the same search: the matcher draws along the row in one
// pass from a cursor it does not know (a CSI H), where the encoder knows the
// cursor and may leave a cell in other colours to a second pass back along
// the row, when that saves colour changes; and each keeps only the cheapest
// few ways along the row, so either may miss one the other finds. So the
// two stay within a few bytes a row, and a few per cent over a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/cellfit/matcher.h"
#include "platform/terminal/encoder.h"
#include "support/trace.h"

namespace {

struct MatcherBytesCase {
    const char* name;
    ColourDepth depth;
    bool exactPalette;
};

class MatcherBytes : public ::testing::TestWithParam<MatcherBytesCase> {};

// The bytes of drawing the row of cells from a cleared 80 x 1 terminal.
size_t EncodedRowBytes(const TerminalCell* cells, int width, ColourDepth depth) {
    TerminalScreen screen;
    screen.columns = width, screen.rows = 1;
    screen.repeat = true;
    TerminalFrame frame;
    frame.depth = depth;
    frame.area = {0, 0, width, 1};
    frame.title = "Vorpaline";
    frame.cells.assign((size_t)width, TerminalCell());
    std::string cleared;
    EncodeTerminalFrame(screen, frame, cleared);  // clears: no cells differ from the screen's
    frame.cells.assign(cells, cells + width);
    std::string drawn;
    EncodeTerminalFrame(screen, frame, drawn);
    return drawn.size();
}

TEST_P(MatcherBytes, PredictedAreAtMostTheEncodersAndNear) {
    const MatcherBytesCase& c = GetParam();
    std::vector<uint8_t> trace;
    std::vector<support::TraceRecord> records;
    std::string why;
    ASSERT_TRUE(support::LoadFullDemoTrace(trace, why) && support::ParseTrace(trace, records, why)) << why;
    CellMatcher matcher(c.depth, c.exactPalette ? ConsolePalette() : XtermPalette(), false);
    constexpr int WIDTH = 80;
    size_t rows = 0, predictedAll = 0, encodedAll = 0;
    long mostOver = 0, mostUnder = 0;  // the encoder's bytes over and under the prediction, in a row
    for (size_t r = 1; r < records.size(); r += 97) {  // frames from every scene
        if (records[r].frames != 1) continue;
        const uint8_t* cells = &trace[records[r].cells];
        for (int y = 0; y < 25; y++) {
            uint32_t upper[WIDTH], lower[WIDTH];
            for (int x = 0; x < WIDTH; x++) {
                const uint8_t* u = cells + ((2 * y) * WIDTH + x) * 2;
                const uint8_t* l = cells + ((2 * y + 1) * WIDTH + x) * 2;
                upper[x] = CellRgb(u[0], u[1]), lower[x] = CellRgb(l[0], l[1]);
            }
            TerminalCell looks[WIDTH];
            uint32_t colours[2] = {UNKNOWN_COLOUR, UNKNOWN_COLOUR};
            uint32_t predicted = 0;
            matcher.Row(upper, lower, WIDTH, nullptr, true, colours, looks, &predicted);
            const size_t encoded = EncodedRowBytes(looks, WIDTH, c.depth);
            // The matcher's first move, from a cursor it does not know: CSI H.
            const size_t start = 3;
            const long over = (long)encoded - (long)(predicted - start);
            mostOver = std::max(mostOver, over), mostUnder = std::max(mostUnder, -over);
            rows++, predictedAll += predicted - start, encodedAll += encoded;
        }
    }
    ASSERT_GT(rows, 1000u);
    // (The encoder's planner may find cheaper ways than the matcher counts,
    // a second pass back along the row among them: never the other way.)
    EXPECT_LE((double)predictedAll, 1.07 * (double)encodedAll) << predictedAll << " against " << encodedAll;
    EXPECT_GE((double)predictedAll, 0.98 * (double)encodedAll) << predictedAll << " against " << encodedAll;
    EXPECT_LE(mostOver, 12) << "the encoder sent more than the matcher counted";
    // (A row whose cells alternate between two pairs of colours: the second
    // pass saves a colour change or two a cell.)
    EXPECT_LE(mostUnder, 320) << "the encoder sent less than the matcher counted";
    RecordProperty("predicted_bytes", std::to_string(predictedAll));
    RecordProperty("encoded_bytes", std::to_string(encodedAll));
    std::printf("%s: %zu rows, predicted %zu bytes, encoded %zu; a row at most %ld over, %ld under\n", c.name, rows,
                predictedAll, encodedAll, mostOver, mostUnder);
}

INSTANTIATE_TEST_SUITE_P(HeadlessFullDemo, MatcherBytes,
                         ::testing::Values(MatcherBytesCase{"Indexed", ColourDepth::Indexed, false},
                                           MatcherBytesCase{"Sixteen", ColourDepth::Sixteen, false},
                                           MatcherBytesCase{"SixteenExact", ColourDepth::Sixteen, true}),
                         [](const ::testing::TestParamInfo<MatcherBytesCase>& info) { return std::string(info.param.name); });

}  // namespace
