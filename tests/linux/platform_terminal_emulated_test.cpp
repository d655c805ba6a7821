// platform_terminal_emulated_test.cpp - what a terminal shows of the terminal
// backend's bytes, in every render mode and colour depth.
//
// The encoder's bytes go into a real terminal emulator (libvterm); its screen
// is compared with what the mode must show: in glyph cells each console
// cell's colour from a distance (and the very glyph where literal glyphs are
// asked for), in half blocks each half's colour, nearest of what the colour
// depth offers; the picture centred, the rest cleared; a terminal too small
// shows the sizes. Frames come at random and from the demo itself, across
// resizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/pixels/cell_pixels.h"
#include "platform/pixels/font8x8.h"
#include "platform/terminal/output.h"
#include "platform/terminal/view.h"
#include "support/files.h"
#include "support/run.h"
#include "support/trace.h"
#include "terminal_emulator.h"

namespace {

// ---- what a terminal cell shows ----

// What console colour c is on the terminal at a colour depth: the console
// colour itself (16 colours with the palette as the console's, 24-bit), or
// its cube or grey entry in 256 colours.
uint32_t ShownColour(int c, ColourDepth depth) {
    return depth == ColourDepth::Indexed ? XtermRgb(CONSOLE_XTERM_INDEX[c]) : ConsolePacked(c);
}

// A console cell's colour from a distance; glyphs other than blanks, shades
// and the full block count by their pixels in the 8 x 8 font.
uint32_t CellRgb(const CHAR_INFO& cell) {
    const uint8_t glyph = (uint8_t)cell.Char.AsciiChar;
    int q = ConsoleQuarters(glyph);
    if (q < 0) {
        int pixels = 0;
        for (int row = 0; row < 8; row++)
            for (int bit = 0; bit < 8; bit++) pixels += (FONT_8X8[glyph][row] >> bit) & 1;
        q = (pixels + 8) / 16;
    }
    return BlendQuarters(ConsolePacked(cell.Attributes & 15), ConsolePacked((cell.Attributes >> 4) & 15), q);
}

// The half-block glyph that looks like glyph with its colours swapped, or 0.
uint8_t SwappedHalf(uint8_t glyph) {
    switch (glyph) {
        case 220: return 223;
        case 223: return 220;
        case 221: return 222;
        case 222: return 221;
    }
    return 0;
}

struct Config {
    const char* name;
    TerminalMode mode;
    ColourDepth depth;
    bool literal = false;
    bool dark = false;
    size_t budget = 0;
    bool repeat = true;  // the terminal takes REP (CSI n b), as libvterm does
};

void PrintTo(const Config& config, std::ostream* os) { *os << config.name; }

// Each half cell's colour: where the grid is the console's, each console
// cell's colour from a distance; otherwise the resampled picture (its own
// properties are tested in platform_terminal_test.cpp) in cells of 1 : 2,
// halves of equal height.
std::vector<uint32_t> Halves(const ConsoleModel& model, int width, int rows) {
    if (width == 80 && rows == 25) {
        std::vector<uint32_t> out((size_t)width * rows * 2);
        for (int y = 0; y < 50; y++)
            for (int x = 0; x < 80; x++) out[(size_t)y * 80 + x] = CellRgb(model.cells[y][x]);
        return out;
    }
    static Resampler resampler;
    return ResampledPicture(resampler, model, width, rows, 0.5);
}

// Whether a point (fractions of the cell across and down) of a 24-bit
// half-mode cell shows its foreground: the half, quadrant and eighth blocks
// at their nominal shapes. False for a glyph that is none of these, or a
// blank or full block (inked: -1).
bool InkedAt(uint32_t glyph, double x, double y, int& inked) {
    auto lower = [](int k, double y) { return y >= 1 - k / 8.0; };
    auto left = [](int k, double x) { return x < k / 8.0; };
    const bool l = x < 0.5, u = y < 0.5;
    inked = 1;
    if (glyph >= 0x2581 && glyph <= 0x2587) return lower((int)(glyph - 0x2580), y);
    if (glyph >= 0x2589 && glyph <= 0x258F) return left((int)(0x2590 - glyph), x);
    switch (glyph) {
        case 0x2580: return u;
        case 0x2590: return !l;
        case 0x2598: return u && l;
        case 0x259D: return u && !l;
        case 0x2596: return !u && l;
        case 0x2597: return !u && !l;
        case 0x259A: return u == l;
        case 0x259E: return u != l;
        case 0x259F: return !(u && l);
        case 0x2599: return !(u && !l);
        case 0x259C: return !(!u && l);
        case 0x259B: return !(!u && !l);
    }
    inked = -1;
    return false;
}

// The pieces of a cell of the resampled picture (column x, row y of width x
// rows) that are each within one console cell and one eighth of the cell
// across and down: each with its middle (fractions of the cell), its share
// of the cell and the console cell's colour as the resample takes it.
struct Piece {
    double cx, cy, area;
    uint32_t rgb;
};

void CellPieces(const ConsoleModel& model, int width, int rows, int x, int y, std::vector<Piece>& pieces) {
    // The eighths and the console cells' edges within the cell, in order:
    // at most nine and one for each console cell across or down.
    struct Edges {
        double at[9 + 80];
        int count = 0;
    };
    auto edges = [](int at, int outputs, int units) {
        Edges e;
        for (int k = 0; k <= 8; k++) e.at[e.count++] = k / 8.0;
        const double x0 = (double)at * units / outputs, x1 = (double)(at + 1) * units / outputs;
        for (int u = (int)std::ceil(x0); u < x1; u++) e.at[e.count++] = (u - x0) / (x1 - x0);
        std::sort(e.at, e.at + e.count);
        return e;
    };
    const Edges across = edges(x, width, 80), down = edges(y, rows, 50);
    pieces.clear();
    for (int v = 0; v + 1 < down.count; v++)
        for (int h = 0; h + 1 < across.count; h++) {
            const double area = (across.at[h + 1] - across.at[h]) * (down.at[v + 1] - down.at[v]);
            if (area <= 0) continue;
            const double cx = (across.at[h] + across.at[h + 1]) / 2, cy = (down.at[v] + down.at[v + 1]) / 2;
            const int k = std::min(79, (int)((x + cx) * 80 / width)), i = std::min(49, (int)((y + cy) * 50 / rows));
            const CHAR_INFO& cell = model.cells[i][k];
            pieces.push_back({cx, cy, area, ::CellRgb((uint8_t)cell.Char.AsciiChar, cell.Attributes)});
        }
}

// The root mean squared RGB distance over a cell's pieces between the
// console cells' colours and a look: colour(cx, cy) at each point.
template <typename Look>
double CellDistance(const std::vector<Piece>& pieces, Look colour) {
    double sum = 0;
    for (const Piece& p : pieces) sum += p.area * RgbDistanceSquared(p.rgb, colour(p.cx, p.cy));
    return std::sqrt(sum);
}

// The look a terminal cell shows, in the colour codes of depth: the
// emulator's palette entries (16 colours in SGR order, red in bit 0) or RGB.
TerminalCell LookOf(const EmulatedTerminal::Cell& shown, ColourDepth depth) {
    auto code = [depth](int index, uint32_t rgb) {
        if (depth == ColourDepth::Direct || index < 0) return rgb;
        if (depth == ColourDepth::Indexed) return (uint32_t)index;
        return (uint32_t)((index & 8) | (index & 1) << 2 | (index & 2) | (index & 4) >> 2);
    };
    const uint32_t f = code(shown.foregroundIndex, shown.foreground), b = code(shown.backgroundIndex, shown.background);
    switch (shown.glyph) {
        case ' ': return CanonicalCell(' ', f, b, false);
        case 0x2580: return CanonicalCell(223, f, b, false);
        case 0x2584: return CanonicalCell(220, f, b, false);
        case 0x2588: return CanonicalCell(219, f, f, false);
        case 0x2591: return CanonicalCell(176, f, b, false);
        case 0x2592: return CanonicalCell(177, f, b, false);
        case 0x2593: return CanonicalCell(178, f, b, false);
    }
    return {};
}

// Compares the emulated screen with what the frame of model must look like.
// Returns the number of mismatches (after reporting the first few).
int CheckScreen(const EmulatedTerminal& term, const ConsoleModel& model, const Config& config, bool text,
                const std::string& when) {
    const int columns = term.Columns(), rows = term.Rows();
    const TerminalLayout layout = ChooseTerminalLayout(columns, rows, config.mode, text, model.cursor.Y);
    int failures = 0;
    auto fail = [&](int x, int y, const std::string& what) {
        if (failures++ < 5) ADD_FAILURE() << config.name << ", " << when << ", at " << x << "," << y << ": " << what;
    };
    if (layout.kind == ViewKind::TooSmall) {
        std::string all;
        for (int y = 0; y < rows; y++) all += term.Row(y) + "\n";
        char needed[64];
        snprintf(needed, sizeof needed, "%d x %d", layout.neededColumns, layout.neededRows);
        if (all.find(needed) == std::string::npos || all.find(std::to_string(columns) + " x " + std::to_string(rows)) == std::string::npos)
            fail(0, 0, "no message with the sizes: " + all);
        return failures;
    }
    const TerminalRect& a = layout.area;
    const bool dark = config.dark && config.depth == ColourDepth::Sixteen;
    const std::vector<uint32_t> halves = layout.kind == ViewKind::Half ? Halves(model, a.width, a.height) : std::vector<uint32_t>();
    // 24-bit: a block of two colours in each cell.
    const bool blocks = layout.kind == ViewKind::Half && config.depth == ColourDepth::Direct &&
                        !(a.width == 80 && a.height == 25);
    std::vector<Piece> pieces;
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++) {
            const EmulatedTerminal::Cell shown = term.At(x, y);
            const bool inside = x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
            if (!inside) {
                if (shown.glyph != ' ' || !shown.defaultColours) fail(x, y, "the margin is not clear");
                continue;
            }
            if (shown.defaultColours) {
                fail(x, y, "not drawn");
                continue;
            }
            if (dark && shown.backgroundIndex >= 8 && UnicodeQuarters(shown.glyph) != 4) fail(x, y, "a bright background");
            const int ax = x - a.x, ay = y - a.y;
            if (blocks) {
                // No farther from the console cells than the upper half block
                // in its halves' means, but for the corrections toward the
                // cells' means (the tint limit) and, in a cell of two halves,
                // a hint's colours that look the same; every glyph with ink
                // has both its colours set, so no earlier colour shows.
                int inked = 0;
                InkedAt(shown.glyph, 0, 0, inked);
                const int quarters = shown.glyph == ' ' ? 0 : UnicodeQuarters(shown.glyph);
                if (inked < 0 && quarters < 0) {
                    fail(x, y, "not a half, quadrant or eighth block, shade or solid");
                    continue;
                }
                CellPieces(model, a.width, a.height, ax, ay, pieces);
                const double distance = CellDistance(pieces, [&](double cx, double cy) {
                    int unused;
                    if (inked < 0) return BlendQuarters(shown.foreground, shown.background, quarters);
                    return InkedAt(shown.glyph, cx, cy, unused) ? shown.foreground : shown.background;
                });
                double sums[2][3] = {{0, 0, 0}, {0, 0, 0}};
                for (const Piece& p : pieces)
                    for (int c = 0; c < 3; c++) sums[p.cy < 0.5 ? 0 : 1][c] += 2 * p.area * (p.rgb >> (16 - 8 * c) & 255);
                uint32_t means[2] = {0, 0};
                for (int h = 0; h < 2; h++)
                    for (int c = 0; c < 3; c++) means[h] = means[h] << 8 | (uint32_t)std::lround(sums[h][c]);
                const double half = CellDistance(pieces, [&](double, double cy) { return cy < 0.5 ? means[0] : means[1]; });
                // A cell of two halves may take colours of the cell to its
                // left that look the same (OKLab), some way off in RGB.
                uint32_t halves[2] = {shown.foreground, shown.background};
                const bool twoHalves = shown.glyph == 0x2580 || shown.glyph == 0x2584 || shown.glyph == ' ' || shown.glyph == 0x2588;
                if (shown.glyph == 0x2584) std::swap(halves[0], halves[1]);
                if (shown.glyph == ' ') halves[0] = shown.background;
                if (shown.glyph == 0x2588) halves[1] = shown.foreground;
                const bool looksSame =
                    twoHalves && LabDistance(LabOf(halves[0]), LabOf(means[0])) + LabDistance(LabOf(halves[1]), LabOf(means[1])) <= 4e-4f;
                const double bound = half + BLOCK_TINT_LIMIT + (twoHalves ? 16 : 0) + 4;
                if (distance > bound && !looksSame) {
                    char what[200];
                    snprintf(what, sizeof what, "U+%04X in %06X over %06X: %.1f from the console cells, the halves' means %.1f",
                             shown.glyph, shown.foreground, shown.background, distance, half);
                    fail(x, y, what);
                }
                continue;
            }
            if (layout.kind == ViewKind::Half) {
                // Both halves' colours, from the glyph; every glyph with ink
                // has both its colours set, so no earlier colour shows.
                // A lower half block drawn a pixel short shows its background
                // there: no lit line below a dark half (but on the Linux
                // console, which draws cells whole).
                auto luma = [](uint32_t rgb) { return (int)(2 * (rgb >> 16) + 5 * ((rgb >> 8) & 255) + (rgb & 255)) / 8; };
                if (!dark && shown.glyph == 0x2584 && luma(shown.background) > luma(shown.foreground) + 64)
                    fail(x, y, "a lower half block under a much lighter upper half");
                const TerminalCell look = LookOf(shown, config.depth);
                if (look.foreground == UNKNOWN_COLOUR) {
                    fail(x, y, "not a half block, shade or solid");
                    continue;
                }
                // (Without bright backgrounds, a bright one over its dark counterpart.)
                if (shown.glyph == 0x2588 && shown.background != shown.foreground &&
                    !(dark && shown.backgroundIndex == shown.foregroundIndex - 8))
                    fail(x, y, "a full block over another colour");
                const uint32_t wantUpper = halves[(size_t)(2 * ay) * a.width + ax];
                const uint32_t wantLower = halves[(size_t)(2 * ay + 1) * a.width + ax];
                char what[200];
                if (config.depth == ColourDepth::Direct) {
                    // Exact, or (keeping a look, or a half's colour, that costs
                    // fewer bytes) within about a grey step a half.
                    const uint32_t upper = look.foreground, lower = look.glyph == 219 ? upper : look.background;
                    const float error = LabDistance(LabOf(upper), LabOf(wantUpper)) + LabDistance(LabOf(lower), LabOf(wantLower));
                    if ((RgbDistanceSquared(upper, wantUpper) > 3 || RgbDistanceSquared(lower, wantLower) > 3) && error > 4e-4f) {
                        snprintf(what, sizeof what, "U+%04X shows %06X over %06X, not %06X over %06X", shown.glyph, upper,
                                 lower, wantUpper, wantLower);
                        fail(x, y, what);
                    }
                    continue;
                }
                // As close to the two colours as the closest look, but for
                // what the bytes it saves are worth at the matcher's price:
                // at most a colour change, a glyph and a cursor move, for it
                // and for the cell after it.
                static std::unique_ptr<CellMatcher> matchers[2][2];
                std::unique_ptr<CellMatcher>& matcher = matchers[config.depth == ColourDepth::Indexed][dark];
                if (!matcher) matcher = std::make_unique<CellMatcher>(config.depth, ConsolePalette(), dark);
                const float price = matcher->BytePrice();
                matcher->SetBytePrice(0);
                TerminalCell closest;
                uint32_t colours[2] = {UNKNOWN_COLOUR, UNKNOWN_COLOUR};
                matcher->Row(&wantUpper, &wantLower, 1, nullptr, false, colours, &closest);
                matcher->SetBytePrice(price);
                const float got = matcher->Error(look, wantUpper, wantLower);
                const float best = matcher->Error(closest, wantUpper, wantLower);
                constexpr float MOST_CELL_BYTES = 3 + 8 + 1 + 8 + 3 + 4;
                if (got > best + price * 2 * MOST_CELL_BYTES + 1e-6f) {
                    snprintf(what, sizeof what, "U+%04X in %06X over %06X for %06X over %06X: %.4f, the closest look %.4f",
                             shown.glyph, shown.foreground, shown.background, wantUpper, wantLower, got, best);
                    fail(x, y, what);
                }
                continue;
            }
            const uint8_t wideGlyph = (uint8_t)model.cells[ay][ax / 2].Char.AsciiChar;
            if (layout.kind == ViewKind::WideCells && (ax % 2 == 1 || wideGlyph == 221 || wideGlyph == 222)) {
                // The right column: the left one again, or the background; a
                // left or right half block as a solid column and a blank one.
                const CHAR_INFO& cell = model.cells[ay][ax / 2];
                const uint8_t glyph = wideGlyph;
                const EmulatedTerminal::Cell left = term.At(x - 1, y);
                const uint32_t back = ShownColour((cell.Attributes >> 4) & 15, config.depth);
                const uint32_t fore = ShownColour(cell.Attributes & 15, config.depth);
                const bool again = left.glyph == shown.glyph && left.foreground == shown.foreground &&
                                   left.background == shown.background;
                const int q = UnicodeQuarters(shown.glyph), leftQ = UnicodeQuarters(left.glyph);
                const uint32_t seen = q < 0 ? 0xFFFFFFFF : BlendQuarters(shown.foreground, shown.background, q);
                const uint32_t leftSeen = leftQ < 0 ? 0xFFFFFFFE : BlendQuarters(left.foreground, left.background, leftQ);
                const bool first = ax % 2 == 0;
                const bool right = glyph == 221   ? seen == (first ? fore : back)
                                   : glyph == 222 ? seen == (first ? back : fore)
                                   : ConsoleQuarters(glyph) >= 0 || glyph == 220 || glyph == 223 ? again || seen == leftSeen
                                                                                                 : seen == back;
                if (!right && !dark) fail(x, y, "the right column of a wide cell");
                continue;
            }
            const int row = layout.firstRow + ay;
            const CHAR_INFO& cell = model.cells[row][layout.kind == ViewKind::WideCells ? ax / 2 : ax];
            const uint8_t glyph = (uint8_t)cell.Char.AsciiChar;
            const int f = cell.Attributes & 15, b = (cell.Attributes >> 4) & 15;
            const int q = ConsoleQuarters(glyph);
            const int shownQuarters = UnicodeQuarters(shown.glyph);
            const bool solid = q == 0 || q == 4 || f == b;
            if ((q < 0 && !solid) || (config.literal && !solid)) {
                // The glyph itself in its colours (a half block may be the
                // other half in the colours swapped); without bright
                // backgrounds, a bright one darkened.
                const uint32_t fore = ShownColour(f, config.depth), back = ShownColour(b, config.depth);
                const bool same = shown.glyph == Utf8Unicode(Cp437Utf8(glyph)) && shown.foreground == fore &&
                                  (shown.background == back || (dark && b >= 8 && shown.backgroundIndex < 8));
                const bool swapped = !config.literal && SwappedHalf(glyph) &&
                                     shown.glyph == Utf8Unicode(Cp437Utf8(SwappedHalf(glyph))) &&
                                     shown.foreground == back && shown.background == fore;
                if (!same && !swapped) {
                    char what[160];
                    snprintf(what, sizeof what, "glyph %d in %d over %d shows as U+%04X in %06X (%d) over %06X (%d)",
                             glyph, f, b, shown.glyph, shown.foreground, shown.foregroundIndex, shown.background,
                             shown.backgroundIndex);
                    fail(x, y, what);
                }
                continue;
            }
            if (shownQuarters < 0) {
                fail(x, y, "not a shade or block");
                continue;
            }
            const uint32_t want = BlendQuarters(ShownColour(f, config.depth), ShownColour(b, config.depth), solid ? (q == 0 ? 0 : 4) : q);
            const uint32_t got = BlendQuarters(shown.foreground, shown.background, shownQuarters);
            if (got == want) continue;
            if (dark) {
                // Both colours bright: the nearest that dark backgrounds allow.
                uint32_t best = UINT32_MAX;
                for (int bq = 0; bq <= 4; bq++)
                    for (int bf = 0; bf < 16; bf++)
                        for (int bb = 0; bb < 8; bb++)
                            best = std::min(best, RgbDistanceSquared(want, BlendQuarters(ConsolePacked(bf), ConsolePacked(bb), bq)));
                if (RgbDistanceSquared(want, got) == best) continue;
            }
            char what[160];
            snprintf(what, sizeof what, "glyph %d in %d over %d shows U+%04X in %06X over %06X: %06X, not %06X", glyph, f, b,
                     shown.glyph, shown.foreground, shown.background, got, want);
            fail(x, y, what);
        }
    if (term.edgeAmbiguities > 0)
        fail(0, 0, "a move relative to the cursor after a glyph in the last column: " +
                       testing::PrintToString(term.firstEdgeAmbiguity));
    if (!config.repeat && term.repeats > 0) fail(0, 0, "REP where the terminal has none");
    int cursorX, cursorY;
    term.Cursor(cursorX, cursorY);
    const int modelRow = model.cursor.Y - layout.firstRow;
    if (model.cursorVisible && layout.kind == ViewKind::Cells && modelRow >= 0 && modelRow < a.height &&
        (cursorX != a.x + model.cursor.X || cursorY != a.y + modelRow))
        fail(cursorX, cursorY, "the text cursor is elsewhere");
    return failures;
}

const Config CONFIGS[] = {
    {"auto, 16 colours", TerminalMode::Automatic, ColourDepth::Sixteen},
    {"auto, 16 colours, no REP", TerminalMode::Automatic, ColourDepth::Sixteen, false, false, 0, false},
    {"auto, 256 colours", TerminalMode::Automatic, ColourDepth::Indexed},
    {"auto, 24-bit", TerminalMode::Automatic, ColourDepth::Direct},
    {"auto, no bright backgrounds", TerminalMode::Automatic, ColourDepth::Sixteen, false, true},
    {"cells, literal, 16 colours", TerminalMode::Cells, ColourDepth::Sixteen, true},
    {"cells, literal, 24-bit", TerminalMode::Cells, ColourDepth::Direct, true},
    {"half, 256 colours", TerminalMode::Half, ColourDepth::Indexed},
    {"half, no bright backgrounds", TerminalMode::Half, ColourDepth::Sixteen, false, true},
    {"auto, 24-bit, tmux budget", TerminalMode::Automatic, ColourDepth::Direct, false, false, SLOW_LINK_BUDGET},
};

// Runs frames through the encoder into the emulator, resizing both on the
// way, and checks every frame that went out whole.
class EncoderRun {
public:
    explicit EncoderRun(const Config& config, int columns, int rows) : config_(config), term_(columns, rows) {
        screen_->columns = columns, screen_->rows = rows;
        screen_->synchronized = true;
        screen_->byteBudget = config.budget;
        screen_->repeat = config.repeat;
        view_.mode = config.mode;
        view_.literal = config.literal;
        view_.colours.depth = config.depth;
        view_.colours.darkBackgrounds = config.dark;
        view_.colours.palette = ConsolePalette();  // the emulator's theme is the console's colours
    }
    void Resize(int columns, int rows) {
        term_.Resize(columns, rows);
        screen_->columns = columns, screen_->rows = rows;
        InvalidateTerminalScreen(*screen_);
    }
    // Encodes the model; with catchUp, again until the frame is whole. With
    // check, once the frame is whole, compares the screen with the model and
    // encodes the frame once more, which must send nothing.
    int Frame(const ConsoleModel& model, bool text, const std::string& when, bool catchUp = false, bool check = true) {
        bool complete = false;
        for (int turn = 0; turn < (catchUp ? 20 : 1) && !complete; turn++) {
            std::string out;
            complete = EncodeConsoleFrame(*screen_, model, view_, text, scratch_, out);
            if (config_.budget > 0) {
                EXPECT_LE(out.size(), config_.budget) << config_.name << ", " << when;
            }
            largest = std::max(largest, out.size());
            // A block or line glyph (U+2500-259F) right before a space, in
            // one run of text: some terminals let the glyph reach into it.
            for (size_t at = out.find('\xE2'); at != std::string::npos && at + 3 < out.size(); at = out.find('\xE2', at + 1))
                if (out[at + 1] >= '\x94' && out[at + 1] <= '\x96' && out[at + 3] == ' ') spills++;
            term_.Feed(out);
        }
        if (!complete) return 0;
        frames++;
        if (!check) return 0;
        // The same frame again sends nothing: what is on screen is what it chose.
        std::string again;
        EncodeConsoleFrame(*screen_, model, view_, text, scratch_, again);
        EXPECT_EQ(again.size(), 0u) << config_.name << ", " << when << ": the frame again";
        return CheckScreen(term_, model, config_, text, when);
    }
    size_t largest = 0;
    int frames = 0;
    int spills = 0;

private:
    const Config& config_;
    EmulatedTerminal term_;
    std::unique_ptr<TerminalScreen> screen_ = std::make_unique<TerminalScreen>();
    TerminalView view_;
    TerminalViewState scratch_;
};

std::unique_ptr<ConsoleModel> BlankModel() {
    auto model = std::make_unique<ConsoleModel>();
    for (auto& row : model->cells)
        for (CHAR_INFO& cell : row) cell.Char.UnicodeChar = ' ', cell.Attributes = 7;
    model->cursor = {0, 0};
    model->cursorVisible = false;
    model->title = "Vorpaline";
    return model;
}

// A test name's part from words: each word capitalised, the rest dropped
// ("auto, 24-bit" -> "Auto24Bit").
std::string NamePart(const std::string& words) {
    std::string name;
    bool start = true;
    for (char c : words) {
        if (!std::isalnum((unsigned char)c)) {
            start = true;
            continue;
        }
        name += start ? (char)std::toupper((unsigned char)c) : c;
        start = false;
    }
    return name;
}

// Each configuration in a process of its own, so that ctest runs them side
// by side.
class PlatformTerminalEmulatedRandom : public testing::TestWithParam<Config> {};

TEST_P(PlatformTerminalEmulatedRandom, FramesShowAcrossResizes) {
    const Config& config = GetParam();
    const int sizes[][2] = {{80, 50}, {120, 40}, {80, 24}, {200, 60}, {50, 20}, {80, 25}};
    const uint8_t glyphs[] = {0, 32, 176, 177, 178, 219, 'A', 255, 220, 223, 221, 1};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    auto model = BlankModel();
    EncoderRun run(config, 80, 50);
    for (const auto& size : sizes) {
        run.Resize(size[0], size[1]);
        for (int frame = 0; frame < 12; frame++) {
            // Some frames change everything, most a few cells or runs.
            const int changes = frame % 6 == 0 ? 4000 : (int)next(60);
            for (int c = 0; c < changes; c++) {
                const int x = frame % 6 == 0 ? c % 80 : (int)next(80), y = frame % 6 == 0 ? c / 80 : (int)next(50);
                const int length = 1 + (int)next(4);
                for (int k = 0; k < length && x + k < 80; k++) {
                    model->cells[y][x + k].Char.UnicodeChar = glyphs[next(sizeof glyphs)];
                    model->cells[y][x + k].Attributes = (WORD)(next(3) == 0 ? 0x1E : next(256));
                }
            }
            model->cursorVisible = next(4) == 0;
            model->cursor = {(SHORT)next(80), (SHORT)next(50)};
            const bool text = frame < 3;
            const std::string when = std::to_string(size[0]) + " x " + std::to_string(size[1]) + ", frame " +
                                     std::to_string(frame);
            ASSERT_EQ(run.Frame(*model, text, when, true), 0);
        }
    }
    EXPECT_EQ(run.spills, 0) << config.name;
}

INSTANTIATE_TEST_SUITE_P(EveryModeAndColourDepth, PlatformTerminalEmulatedRandom, testing::ValuesIn(CONFIGS),
                         [](const testing::TestParamInfo<Config>& info) { return NamePart(info.param.name); });

// The demo's frames, five a second over the whole show.
struct DemoTrace {
    std::vector<uint8_t> bytes;
    std::vector<size_t> frames;
    std::string problem;
};

const DemoTrace& Demo() {
    static const DemoTrace demo = [] {
        DemoTrace d;
        support::TempDir dir;
        const support::RunResult run = support::RunProgram({"--trace", dir / "demo.trace", "--fps", "5"});
        if (run.exitCode != 0) {
            d.problem = "the headless run failed: " + run.errors;
            return d;
        }
        d.bytes = support::ReadBytes(dir / "demo.trace");
        std::vector<support::TraceRecord> records;
        if (!support::ParseTrace(d.bytes, records, d.problem)) return d;
        for (const support::TraceRecord& r : records)
            if (r.frames == 1) d.frames.push_back(r.cells);
        return d;
    }();
    return demo;
}

// The demo goes through these sizes in turn, an equal share of its frames at
// each.
const int DEMO_SIZES[][2] = {{80, 50}, {160, 50}, {80, 24}, {120, 40}, {60, 20}, {80, 25}, {81, 49}};
constexpr int DEMO_SIZE_COUNT = sizeof DEMO_SIZES / sizeof DEMO_SIZES[0];

void LoadDemoFrame(const DemoTrace& demo, size_t i, ConsoleModel& model) {
    support::LoadTraceFrame(&demo.bytes[demo.frames[i]], model);
}

// One configuration at one of the sizes, in a process of its own. A resize
// makes the encoder forget the screen and repaint, so each share of the
// frames starts from the size before as the share before left it: its last
// frame on screen there, whole.
class PlatformTerminalEmulatedDemo : public testing::TestWithParam<std::tuple<Config, int>> {};

TEST_P(PlatformTerminalEmulatedDemo, ShowsAfterResizing) {
    const Config& config = std::get<0>(GetParam());
    const int part = std::get<1>(GetParam());
    const DemoTrace& demo = Demo();
    ASSERT_EQ(demo.problem, "");
    ASSERT_GT(demo.frames.size(), 500u);
    const size_t framesPerSize = demo.frames.size() / DEMO_SIZE_COUNT + 1;
    const size_t begin = part * framesPerSize, end = std::min(demo.frames.size(), begin + framesPerSize);
    const int* size = DEMO_SIZES[part];
    const int* before = DEMO_SIZES[std::max(0, part - 1)];
    auto model = BlankModel();
    EncoderRun run(config, before[0], before[1]);
    if (part > 0) {
        LoadDemoFrame(demo, begin - 1, *model);
        run.Frame(*model, false, "the frame before the resize", true, false);
        run.frames = 0, run.largest = 0;  // counts of this share's frames alone
    }
    run.Resize(size[0], size[1]);
    for (size_t i = begin; i < end; i++) {
        LoadDemoFrame(demo, i, *model);
        const std::string when =
            "frame " + std::to_string(i) + " at " + std::to_string(size[0]) + " x " + std::to_string(size[1]);
        // Every frame is encoded; a third of them, and each first at a
        // new size, are compared cell by cell (a fault persists on screen).
        const bool last = i + 1 == demo.frames.size();
        ASSERT_EQ(run.Frame(*model, false, when, last, last || i % 3 == 0 || i == begin), 0);
    }
    if (config.budget > 0) {
        EXPECT_LE(run.largest, config.budget) << config.name;
        EXPECT_GT(run.frames, 0) << config.name;
    } else {
        EXPECT_EQ(run.frames, (int)(end - begin)) << config.name;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModeAndColourDepth, PlatformTerminalEmulatedDemo,
                         testing::Combine(testing::ValuesIn(CONFIGS), testing::Range(0, DEMO_SIZE_COUNT)),
                         [](const testing::TestParamInfo<std::tuple<Config, int>>& info) {
                             const int* size = DEMO_SIZES[std::get<1>(info.param)];
                             return NamePart(std::get<0>(info.param).name) + "_" + std::to_string(size[0]) + "x" +
                                    std::to_string(size[1]);
                         });

TEST(PlatformTerminalEmulated, LoaderTextSitsWhereThePictureWill) {
    auto model = BlankModel();
    const char* lines[] = {"VORPALINE is loading...", "Setting up console graphics system... OK!"};
    for (int row = 0; row < 2; row++)
        for (int i = 0; lines[row][i]; i++) {
            model->cells[row][i].Char.UnicodeChar = (uint8_t)lines[row][i];
            model->cells[row][i].Attributes = row == 0 ? 0x4F : 0x07;
        }
    model->cursor = {0, 2};
    model->cursorVisible = true;
    struct Case {
        int columns, rows, left, top;
    } cases[] = {{80, 50, 0, 12}, {120, 40, 20, 1}, {200, 60, 60, 5}, {80, 24, 0, 0}, {50, 20, 0, 2}};
    const Config config = {"auto, 16 colours", TerminalMode::Automatic, ColourDepth::Sixteen};
    for (const Case& c : cases) {
        EncoderRun run(config, c.columns, c.rows);
        EXPECT_EQ(run.Frame(*model, true, "text"), 0);
        EmulatedTerminal term(c.columns, c.rows);
        auto screen = std::make_unique<TerminalScreen>();
        screen->columns = c.columns, screen->rows = c.rows;
        TerminalView view;
        TerminalViewState scratch;
        std::string out;
        EncodeConsoleFrame(*screen, *model, view, true, scratch, out);
        term.Feed(out);
        EXPECT_EQ(term.Row(c.top), std::string((size_t)c.left, ' ') + lines[0]) << c.columns << " x " << c.rows;
        EXPECT_EQ(term.Row(c.top + 1), std::string((size_t)c.left, ' ') + lines[1]) << c.columns << " x " << c.rows;
        int x, y;
        term.Cursor(x, y);
        EXPECT_EQ(x, c.left);
        EXPECT_EQ(y, c.top + 2);
    }
}

}  // namespace
