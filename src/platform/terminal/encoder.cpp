// encoder.cpp - frame encoder of the terminal modes.
//
// The changed cells of a frame are drawn row by row. In each row, every cell
// is drawn either by a first pass from left to right or by a second pass
// that comes back once the first is done; and each takes one of its forms.
// Both are decided for the whole row together: a beam search over the state
// of the two passes after each cell (colours in effect, cursor, the glyph
// REP could repeat), of which the few cheapest survive each step. So a cell
// takes the form whose colours are already set, or sets the colours the next
// cells need, and a cell in other colours than its neighbours is left to
// the second pass rather than changing the colours there and back. Between
// two cells of the first pass the cursor either moves or the unchanged cells
// are written again in the colours in effect, whichever is shorter.
#include "platform/terminal/encoder.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/cellfit/bytes.h"
#include "platform/cellfit/numbers.h"
#include "platform/terminal/bands.h"

// ---- the colours in effect ----

static bool Known(uint32_t colour) { return colour != UNKNOWN_COLOUR && colour != ANY_COLOUR; }

// Whether a form draws with the colours in effect alone.
static bool DrawsWith(const TerminalCell& form, uint32_t foreground, uint32_t background) {
    return (form.foreground == ANY_COLOUR || (Known(foreground) && form.foreground == foreground)) &&
           (form.background == ANY_COLOUR || (Known(background) && form.background == background));
}

static void SanitizedTitle(const std::string& title, std::string& out) {
    for (unsigned char c : title) {
        if (c < 0x20 || c == 0x7F) continue;
        out += c < 0x80 ? std::string(1, (char)c) : std::string(Cp437Utf8(c));
    }
}

void InvalidateTerminalScreen(TerminalScreen& screen) {
    screen.valid = false;
    screen.cursorX = screen.cursorY = -1;
    screen.foreground = screen.background = UNKNOWN_COLOUR;
    screen.cursorVisible = true;
    screen.titleKnown = false;
}

// ---- choosing the forms ----

namespace {

constexpr int BEAM = 8;
// Frames of more cells than this have their rows planned apart (at once
// where that pays), in bands of PLAN_BAND_ROWS: both depend on the frame alone.
constexpr size_t PLAN_APART_CELLS = 20000;
constexpr int PLAN_BAND_ROWS = 8;
constexpr uint32_t NEVER = UINT32_MAX / 4;

struct Item {
    int x, y;  // terminal coordinates
    int cell;  // index into the area
};

using Run = GlyphRun;

uint32_t PutBytes(Run& run, uint16_t glyph, bool repeat) { return PutGlyphBytes(run, glyph, GlyphBytes(glyph), repeat); }

// Where one pass along a row has got to: the colours in effect, the cursor
// and the glyph run before it.
struct Pass {
    uint32_t foreground, background;
    int cursorX, cursorY;
    Run run;
};

// A row half planned: each cell so far is drawn by the first pass, or left
// to a second pass that goes back along the row once the first is done, so
// that cells in other colours than their neighbours need not break a run of
// colours (a skip is cheaper than two colour changes).
struct RowState {
    Pass first, second;
    bool secondStarted;
    bool skipped;  // cells left to the second pass since the first's cursor: its gap cannot be rewritten
    int secondX;   // the second pass's first cell and the colours it sets
    uint32_t secondForeground, secondBackground;
    uint32_t cost;  // bytes so far, the second pass's first colours counted in full
    int16_t back;   // the previous cell's state
    uint8_t form;
    bool fill;   // the gap before it rewritten rather than skipped
    bool later;  // drawn by the second pass
};

// A hash of what the rest of the row costs from a state depends on (SameFuture).
uint64_t FutureKey(const RowState& s) {
    uint64_t k = (uint64_t)s.first.foreground * 0x9E3779B97F4A7C15u ^ (uint64_t)s.first.background * 0xC2B2AE3D27D4EB4Fu ^
                 (uint64_t)(s.first.cursorX + 1) << 8 ^ (uint64_t)s.first.run.glyph << 20 ^ (uint64_t)s.skipped << 28;
    if (s.secondStarted)
        k ^= (uint64_t)s.second.foreground * 0x165667B19E3779F9u ^ (uint64_t)s.second.background * 0x27D4EB2F165667C5u ^
             (uint64_t)(s.second.cursorX + 1) << 32 ^ (uint64_t)s.secondX << 40 ^ (uint64_t)s.second.run.glyph << 48 ^ 1;
    // Every bit into the low ones, which pick the slot.
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDu;
    return k ^ k >> 33;
}

bool SameFuture(const RowState& a, const RowState& b) {
    auto same = [](const Pass& p, const Pass& q) {
        return p.foreground == q.foreground && p.background == q.background && p.cursorX == q.cursorX &&
               p.cursorY == q.cursorY && p.run.glyph == q.run.glyph;
    };
    if (!same(a.first, b.first) || a.skipped != b.skipped || a.secondStarted != b.secondStarted) return false;
    return !a.secondStarted || (same(a.second, b.second) && a.secondX == b.secondX &&
                                a.secondForeground == b.secondForeground && a.secondBackground == b.secondBackground);
}

struct PlanStep {
    int item;
    uint8_t form;
    bool fill;
    uint32_t bytes;  // expected
};

struct Planner {
    const TerminalScreen& screen;
    const TerminalFrame& frame;
    const std::vector<Item>& items;
    std::vector<std::array<RowState, BEAM>> states;  // scratch: a planner for one thread at a time
    std::vector<int> counts;

    // Rewrites the unchanged cells between the cursor and x on its row with
    // the colours in effect, each in its form that adds fewest bytes after
    // run; returns the bytes (NEVER when some cell cannot be) and, with out,
    // appends the glyphs.
    uint32_t Fill(int cursorX, int cursorY, int x, int y, uint32_t foreground, uint32_t background, Run& run,
                  uint32_t limit, std::vector<uint16_t>* out = nullptr) const {
        const TerminalRect& a = screen.area;
        if (cursorY != y || cursorX < a.x || cursorX >= x || cursorX >= screen.columns) return NEVER;
        uint32_t bytes = 0;
        for (int gx = cursorX; gx < x; gx++) {
            const TerminalForms forms =
                FormsOf(screen.cells[(size_t)(y - a.y) * a.width + (gx - a.x)], screen.literal, screen.darkBackgrounds,
                        screen.depth);
            uint32_t best = NEVER;
            Run bestRun;
            uint16_t bestGlyph = 0;
            for (int f = 0; f < forms.count; f++) {
                if (!DrawsWith(forms.form[f], foreground, background)) continue;
                Run after = run;
                const uint32_t more = PutBytes(after, forms.form[f].glyph, screen.repeat);
                if (more < best) best = more, bestRun = after, bestGlyph = forms.form[f].glyph;
            }
            if (best == NEVER) return NEVER;
            bytes += best;
            if (bytes >= limit) return NEVER;
            run = bestRun;
            if (out) out->push_back(bestGlyph);
        }
        return bytes;
    }

    static int CursorAfter(int x, int columns) { return x + 1 <= columns ? x + 1 : columns; }

    // The bytes of drawing form at item after pass p, which it updates.
    uint32_t Draw(Pass& p, const Item& item, const PricedForm& form, uint32_t gap, const Run& run) const {
        const uint32_t colours = ColourBytes(form, p.foreground, p.background);
        Run after = colours > 0 ? Run() : run;
        const uint32_t glyph = PutGlyphBytes(after, form.cell.glyph, form.glyphBytes, screen.repeat);
        if (form.cell.foreground != ANY_COLOUR) p.foreground = form.cell.foreground;
        if (form.cell.background != ANY_COLOUR) p.background = form.cell.background;
        p.cursorX = CursorAfter(item.x, screen.columns), p.cursorY = item.y, p.run = after;
        return gap + colours + glyph;
    }

    // The bytes of the move from where pass p has the cursor to item, or of
    // rewriting the cells between where allowed and shorter; run is what
    // follows.
    uint32_t Gap(const Pass& p, const Item& item, bool rewritable, bool& fill, Run& run) const {
        fill = false;
        if (p.cursorX == item.x && p.cursorY == item.y) {
            run = p.run;
            return 0;
        }
        run = Run();
        const uint32_t move = (uint32_t)MoveBytes(p.cursorX, p.cursorY, item.x, item.y, screen.columns);
        if (!rewritable || move <= 1) return move;
        Run filled = p.run;
        const uint32_t bytes = Fill(p.cursorX, p.cursorY, item.x, item.y, p.foreground, p.background, filled, move);
        if (bytes >= move) return move;
        fill = true, run = filled;
        return bytes;
    }

    // Plans the cells items[begin, end) of one row, starting from pass from:
    // a beam search over the passes' states after each cell (the cheapest
    // few survive each step). Appends the cells in drawing order to plan.
    void PlanRow(size_t begin, size_t end, const Pass& from, std::vector<PlanStep>& plan) {
        const size_t n = end - begin;
        if (states.size() < n) states.resize(n), counts.resize(n);
        RowState start{};
        start.first = from;
        start.second = {UNKNOWN_COLOUR, UNKNOWN_COLOUR, -1, -1, Run()};
        start.back = -1;
        RowState candidates[BEAM * 4];
        uint64_t keys[BEAM * 4];
        TerminalForms forms;
        PricedForm priced[2];
        for (size_t i = 0; i < n; i++) {
            const Item& item = items[begin + i];
            const RowState* previous = i == 0 ? &start : states[i - 1].data();
            const int previousCount = i == 0 ? 1 : counts[i - 1];
            if (i > 0 && item.x == items[begin + i - 1].x + 1 &&
                frame.cells[item.cell] == frame.cells[items[begin + i - 1].cell]) {
                // The cell before again, right after it: each way draws it as
                // it drew that one, in the same pass (REP repeats it).
                RowState* next = states[i].data();
                for (int p = 0; p < previousCount; p++) {
                    RowState c = previous[p];
                    c.back = (int16_t)p, c.fill = false;
                    Pass& pass = c.later ? c.second : c.first;
                    c.cost += Draw(pass, item, priced[c.form], 0, pass.run);
                    int at = p;
                    while (at > 0 && next[at - 1].cost > c.cost) next[at] = next[at - 1], at--;
                    next[at] = c;
                }
                counts[i] = previousCount;
                continue;
            }
            forms = FormsOf(frame.cells[item.cell], frame.literal, frame.darkBackgrounds, frame.depth);
            for (int k = 0; k < forms.count; k++) priced[k] = Price(forms.form[k], frame.depth);
            int8_t slots[BEAM * 8];  // open addressing on the key: the candidate with that future
            std::fill(slots, slots + BEAM * 8, (int8_t)-1);
            int candidateCount = 0;
            auto add = [&](const RowState& c) {
                const uint64_t key = FutureKey(c);
                for (unsigned h = (unsigned)key % (BEAM * 8);; h = (h + 1) % (BEAM * 8)) {
                    const int o = slots[h];
                    if (o < 0) {
                        slots[h] = (int8_t)candidateCount;
                        keys[candidateCount] = key, candidates[candidateCount++] = c;
                        return;
                    }
                    if (keys[o] == key && SameFuture(candidates[o], c)) {
                        if (c.cost < candidates[o].cost) candidates[o] = c;
                        return;
                    }
                }
            };
            for (int p = 0; p < previousCount; p++) {
                const RowState& s = previous[p];
                bool fill;
                Run run;
                const uint32_t gap = Gap(s.first, item, !s.skipped, fill, run);
                uint32_t laterGap = 0;
                Run laterRun;
                bool unused;
                if (s.secondStarted) laterGap = Gap(s.second, item, false, unused, laterRun);
                // A cell that draws in the first pass's colours is never worth leaving.
                bool fits = false;
                for (int k = 0; k < forms.count; k++) fits = fits || DrawsWith(forms.form[k], s.first.foreground, s.first.background);
                for (int k = 0; k < forms.count; k++) {
                    const PricedForm& form = priced[k];
                    RowState c = s;
                    c.back = (int16_t)p, c.form = (uint8_t)k, c.fill = fill, c.later = false, c.skipped = false;
                    c.cost = s.cost + Draw(c.first, item, form, gap, run);
                    add(c);
                    if (fits) continue;

                    c = s;
                    c.back = (int16_t)p, c.form = (uint8_t)k, c.fill = false, c.later = true, c.skipped = true;
                    if (!s.secondStarted) {
                        c.secondStarted = true;
                        c.secondX = item.x;
                        c.secondForeground = form.cell.foreground, c.secondBackground = form.cell.background;
                        c.cost = s.cost + Draw(c.second, item, form, 0, Run());
                    } else {
                        c.cost = s.cost + Draw(c.second, item, form, laterGap, laterRun);
                    }
                    add(c);
                }
            }
            // The cheapest BEAM, in order, the earlier first among equals.
            int order[BEAM];
            int kept = 0;
            for (int o = 0; o < candidateCount; o++) {
                int at = kept < BEAM ? kept++ : BEAM;
                while (at > 0 && candidates[order[at - 1]].cost > candidates[o].cost) {
                    if (at < BEAM) order[at] = order[at - 1];
                    at--;
                }
                if (at < BEAM) order[at] = o;
            }
            counts[i] = kept;
            for (int o = 0; o < kept; o++) states[i][o] = candidates[order[o]];
        }

        // The cheapest end, with the move back to the second pass and its
        // first colours counted as they will be.
        int at = 0;
        uint32_t best = NEVER;
        for (int k = 0; k < counts[n - 1]; k++) {
            const RowState& s = states[n - 1][k];
            uint32_t total = s.cost;
            if (s.secondStarted) {
                const TerminalCell first = {0, s.secondForeground, s.secondBackground};
                total += (uint32_t)MoveBytes(s.first.cursorX, s.first.cursorY, s.secondX, items[begin].y, screen.columns);
                total += (uint32_t)ColourChangeBytes(first, s.first.foreground, s.first.background, frame.depth);
                total -= (uint32_t)ColourChangeBytes(first, UNKNOWN_COLOUR, UNKNOWN_COLOUR, frame.depth);
            }
            if (total < best) best = total, at = k;
        }
        std::vector<PlanStep> later;
        const size_t mark = plan.size();
        for (size_t i = n; i-- > 0;) {
            const RowState& s = states[i][at];
            const uint32_t before = i == 0 ? 0 : states[i - 1][s.back].cost;
            const PlanStep step = {(int)(begin + i), s.form, s.fill, s.cost - before};
            (s.later ? later : plan).push_back(step);
            at = s.back;
        }
        std::reverse(plan.begin() + (long)mark, plan.end());
        plan.insert(plan.end(), later.rbegin(), later.rend());
    }
};

// Writes glyphs, holding back repeats of the last one to send them as REP
// where that is shorter.
struct GlyphWriter {
    std::string& out;
    bool repeat;
    Run run;
    int held = 0;

    bool reaching = false;  // the last bytes are a glyph that reaches into the next cell

    void Put(uint16_t glyph) {
        if (run.glyph == glyph) {
            run.repeats++;
            held++;
            return;
        }
        Flush();
        if (glyph == SPACE && reaching) out += RUN_BREAK;
        out += Cp437Utf8(glyph);
        run = {glyph, 0};
        reaching = ReachesNextCell(glyph);
    }
    void Flush() {
        if (held == 0) return;
        const int g = GlyphBytes(run.glyph);
        if (RepeatBytes(held, g, repeat) < (uint32_t)(held * g)) {
            out += "\x1b[";
            if (held > 1) AppendNumber(out, held);
            out += 'b';
            reaching = false;
        } else {
            for (int r = 0; r < held; r++) out += Cp437Utf8(run.glyph);
        }
        held = 0;
    }
    // Before anything but a glyph: REP must follow its glyph.
    void Control() {
        Flush();
        run = Run();
        reaching = false;
    }
};

}  // namespace

bool EncodeTerminalFrame(TerminalScreen& s, const TerminalFrame& frame, std::string& out, bool spread) {
    std::string body;
    if (!s.titleKnown || s.title != frame.title) {
        body += "\x1b]2;";
        SanitizedTitle(frame.title, body);
        body += '\a';
        s.title = frame.title;
        s.titleKnown = true;
    }
    const bool repaint = !s.valid || !(s.area == frame.area) || s.depth != frame.depth || s.literal != frame.literal ||
                         s.darkBackgrounds != frame.darkBackgrounds || !(s.texts == frame.texts);
    bool drew = false;
    if (repaint) {
        if (s.cursorVisible) body += "\x1b[?25l", s.cursorVisible = false;
        body += "\x1b[0m\x1b[H\x1b[2J";
        s.cursorX = s.cursorY = 0;
        s.foreground = s.background = UNKNOWN_COLOUR;
        for (const TerminalText& t : frame.texts) {
            if (t.y < 0 || t.y >= s.rows || t.x < 0 || t.x >= s.columns) continue;
            AppendMove(body, s.cursorX, s.cursorY, t.x, t.y, s.columns);
            const std::string text = t.text.substr(0, (size_t)(s.columns - t.x));
            body += text;
            s.cursorX = t.x + (int)text.size(), s.cursorY = t.y;
            if (s.cursorX > s.columns) s.cursorX = s.columns;
        }
        s.valid = true;
        s.area = frame.area;
        s.depth = frame.depth;
        s.literal = frame.literal;
        s.darkBackgrounds = frame.darkBackgrounds;
        s.texts = frame.texts;
        s.cells.assign((size_t)frame.area.width * frame.area.height, TerminalCell());
        s.resumeRow = 0;
        drew = true;
    }

    // The cells to draw, inside the terminal, from the row where the last
    // frame stopped.
    std::vector<Item> items;
    const TerminalRect& a = frame.area;
    const int height = a.height, width = a.width;
    const int first = s.resumeRow < height ? s.resumeRow : 0;
    for (int r = 0; r < height; r++) {
        const int row = (first + r) % height;
        const int y = a.y + row;
        if (y < 0 || y >= s.rows) continue;
        for (int column = 0; column < width; column++) {
            const int x = a.x + column;
            if (x < 0 || x >= s.columns) continue;
            const int cell = row * width + column;
            if (!(frame.cells[cell] == s.cells[cell])) items.push_back({x, y, cell});
        }
    }
    bool complete = true;
    if (!items.empty()) {
        if (s.cursorVisible) body += "\x1b[?25l", s.cursorVisible = false;
        drew = true;
        GlyphWriter glyphs{body, s.repeat, Run(), 0, false};
        const bool apart = (size_t)a.width * (size_t)a.height > PLAN_APART_CELLS;  // (see below)
        std::vector<std::pair<size_t, size_t>> rowItems;
        for (size_t begin = 0, end; begin < items.size(); begin = end) {
            for (end = begin + 1; end < items.size() && items[end].y == items[begin].y;) end++;
            rowItems.push_back({begin, end});
        }
        std::vector<std::vector<PlanStep>> plans(apart ? rowItems.size() : 1);  // row after row: one, reused
        std::vector<std::unique_ptr<Planner>> planners(BAND_THREADS);
        auto plannerOf = [&](int thread) -> Planner& {
            if (!planners[(size_t)thread]) planners[(size_t)thread] = std::make_unique<Planner>(Planner{s, frame, items, {}, {}});
            return *planners[(size_t)thread];
        };
        // In a large frame each row is planned on its own, from colours and a
        // cursor not known (what the row before leaves costs a colour change
        // or two a row; the sending below counts from what is in effect), so
        // that rows may be planned at once, in bands, the same on any number
        // of threads. Elsewhere each row goes on from where the last left.
        if (apart) {
            const Pass unknown = {UNKNOWN_COLOUR, UNKNOWN_COLOUR, -1, -1, Run()};
            const int bands = ((int)rowItems.size() + PLAN_BAND_ROWS - 1) / PLAN_BAND_ROWS;
            RunBands(
                bands,
                [&](int band, int thread) {
                    const size_t end = std::min(rowItems.size(), (size_t)(band + 1) * PLAN_BAND_ROWS);
                    for (size_t r = (size_t)band * PLAN_BAND_ROWS; r < end; r++)
                        plannerOf(thread).PlanRow(rowItems[r].first, rowItems[r].second, unknown, plans[r]);
                },
                spread);
        }
        Planner& planner = plannerOf(0);  // also rewrites gaps as it sends
        for (size_t row = 0; row < rowItems.size() && complete; row++) {
            std::vector<PlanStep>& plan = plans[apart ? row : 0];
            if (!apart) {
                plan.clear();
                planner.PlanRow(rowItems[row].first, rowItems[row].second,
                                {s.foreground, s.background, s.cursorX, s.cursorY, glyphs.run}, plan);
            }
            for (const PlanStep& step : plan) {
                const Item& item = items[(size_t)step.item];
                // Whole cells within the budget, keeping room for the cursor and the end.
                if (s.byteBudget > 0 && body.size() + step.bytes + 64 > s.byteBudget) {
                    s.resumeRow = item.y - a.y;
                    complete = false;
                    break;
                }
                if (s.cursorX != item.x || s.cursorY != item.y) {
                    std::vector<uint16_t> fill;
                    Run run = glyphs.run;
                    if (step.fill && planner.Fill(s.cursorX, s.cursorY, item.x, item.y, s.foreground, s.background, run,
                                                  NEVER, &fill) != NEVER) {
                        for (uint16_t g : fill) glyphs.Put(g);
                    } else {
                        glyphs.Control();
                        AppendMove(body, s.cursorX, s.cursorY, item.x, item.y, s.columns);
                    }
                    s.cursorX = item.x, s.cursorY = item.y;
                }
                const TerminalForms forms = FormsOf(frame.cells[item.cell], frame.literal, frame.darkBackgrounds, frame.depth);
                const TerminalCell& form = forms.form[step.form];
                if (ColourChangeBytes(form, s.foreground, s.background, frame.depth) > 0) {
                    glyphs.Control();
                    AppendColourChange(body, form, s.foreground, s.background, frame.depth);
                }
                glyphs.Put(form.glyph);
                s.cells[item.cell] = frame.cells[item.cell];
                s.cursorX = Planner::CursorAfter(item.x, s.columns);
            }
        }
        glyphs.Flush();
        if (complete) s.resumeRow = 0;
    }

    // The text cursor shows where the frame has it, when it is visible and on screen.
    const bool wantCursor =
        frame.cursorVisible && frame.cursorX >= 0 && frame.cursorX < s.columns && frame.cursorY >= 0 && frame.cursorY < s.rows;
    if (wantCursor) {
        if (!s.cursorVisible || s.cursorX != frame.cursorX || s.cursorY != frame.cursorY) {
            AppendMove(body, s.cursorX, s.cursorY, frame.cursorX, frame.cursorY, s.columns);
            s.cursorX = frame.cursorX, s.cursorY = frame.cursorY;
            if (!s.cursorVisible) body += "\x1b[?25h", s.cursorVisible = true;
        }
    } else if (s.cursorVisible) {
        body += "\x1b[?25l";
        s.cursorVisible = false;
    }
    if (body.empty()) return complete;
    if (s.synchronized && drew) {
        out += "\x1b[?2026h";
        out += body;
        out += "\x1b[?2026l";
    } else {
        out += body;
    }
    return complete;
}
