// matcher_row.cpp - a row's looks chosen together: a beam search along the
// row over the looks close to each cell, the cell on screen and the looks
// that keep the colours in effect, for their errors plus their bytes.
#include <algorithm>
#include <cstdint>

#include "platform/cellfit/bytes.h"
#include "platform/cellfit/geometry.h"
#include "platform/cellfit/matcher.h"

// The ways to the cell before whose colours in effect are weighed for a cell.
static constexpr int IN_EFFECT_WAYS = 1;
// Where a row's cursor is not known: far from any column, as a move from
// anywhere before the row costs.
static constexpr int ANY_COLUMN = INT16_MAX;
// A look can save at most this over the closest (two colours, a glyph and a
// short move, and as much for the cell after): looks further off than that
// are not weighed.
static float MostSaving(ColourDepth depth) {
    const PricedForm both = {{FULL_BLOCK, 255, 255}, GlyphBytes(FULL_BLOCK), SgrColourBytes(255, true, depth),
                             SgrColourBytes(255, true, depth)};
    return 2 * (float)(ColourBytes(both, UNKNOWN_COLOUR, UNKNOWN_COLOUR) + (uint32_t)both.glyphBytes +
                       (uint32_t)MoveBytes(0, 0, 2, 0, ANY_COLUMN));
}

void CellMatcher::Row(const uint32_t* upper, const uint32_t* lower, int width, const TerminalCell* shown, bool repeat,
                      uint32_t colours[2], TerminalCell* out, uint32_t* bytes) {
    // The row in spans of cells that are to look the same: the same colours
    // and the same cell on screen.
    spans_.clear();
    for (int x = 0; x < width; x++) {
        if (x > 0 && upper[x] == upper[x - 1] && lower[x] == lower[x - 1] && (!shown || shown[x] == shown[x - 1])) {
            spans_.back().end++;
            continue;
        }
        spans_.push_back({x, x + 1});
    }
    const int spans = (int)spans_.size();
    if ((int)candidates_.size() < spans)
        candidates_.resize((size_t)spans), nodes_.resize((size_t)spans), nodeCount_.resize((size_t)spans);
    const Node start = {0, 0, colours[0], colours[1], true, -1, GlyphRun(), -1, -1, -1};
    const float mostSaving = MostSaving(depth_);
    for (int r = 0; r < spans; r++) {
        const int x = spans_[(size_t)r].begin, length = spans_[(size_t)r].end - x;
        const Node* before = r == 0 ? &start : nodes_[(size_t)r - 1].data();
        const int beforeCount = r == 0 ? 1 : nodeCount_[(size_t)r - 1];
        Node* ns = nodes_[(size_t)r].data();
        Candidate* cs = candidates_[(size_t)r].data();
        const Rgb u = RgbOf(upper[x]), l = RgbOf(lower[x]);
        const Target t = {u, l, Blend(u, l, 0.5f)};
        int count = 0;
        uint64_t seen[64];  // the candidates so far, open addressing on the cell
        std::fill(seen, seen + 64, ~0ull);
        float bound = NO_LOOK;
        // Adds a look (its error worked out here where not known) unless it is there already.
        auto add = [&](const TerminalCell& cell, bool kept, float error = -1) {
            if (count == MOST_CANDIDATES) return;
            const uint64_t key = ((uint64_t)cell.glyph << 56 ^ (uint64_t)cell.foreground << 28 ^ cell.background) * 2 + kept;
            for (unsigned h = (unsigned)((key * 0x9E3779B97F4A7C15u) >> 58);; h = (h + 1) & 63) {
                if (seen[h] == key) return;
                if (seen[h] == ~0ull) {
                    seen[h] = key;
                    break;
                }
            }
            if (error < 0) error = ErrorOf(cell, t);
            if (error >= NO_LOOK || (!kept && error > bound)) return;
            Candidate& c = cs[count++];
            c.cell = cell, c.error = error, c.kept = kept;
            const TerminalForms forms = FormsOf(cell, false, dark_, depth_);
            c.forms = forms.count;
            for (int k = 0; k < forms.count; k++) c.form[k] = Price(forms.form[k], depth_);
        };
        auto look = [&](uint8_t glyph, uint32_t f, uint32_t b) {
            if (f != b && !Allowed(f, b)) return;
            add(CanonicalCell(glyph, f, b, false), false);
        };
        const Close& close = CloseLooks(upper[x], lower[x]);
        TerminalCell closeCell[CLOSE];
        float closeError[CLOSE], closestError = NO_LOOK;
        for (int i = 0; i < close.count; i++) {
            const Look& c = close.look[i];
            closeCell[i] = CanonicalCell(c.glyph, c.foreground, c.glyph == FULL_BLOCK ? ANY_COLOUR : c.background, false);
            closeError[i] = ErrorOf(closeCell[i], t);
            closestError = std::min(closestError, closeError[i]);
        }
        if (close.count > 0) bound = closestError + bytePrice_ * mostSaving;
        const float shownError = shown ? ErrorOf(shown[x], t) : NO_LOOK;
        if (shown) add(shown[x], true, shownError);
        // Where what is on screen is the closest look it stays: anything else costs bytes for no gain.
        const bool closest = close.count > 0 && shownError <= closestError;
        for (int i = 0; i < close.count && !closest; i++) add(closeCell[i], false, closeError[i]);
        // Looks that keep the colours in effect after the cheapest ways to
        // the cell before, or one of them and the other nearest to what is
        // left to show.
        for (int n = 0; n < beforeCount && n < IN_EFFECT_WAYS && !closest; n++) {
            if (n == 1 && before[1].foreground == before[0].foreground && before[1].background == before[0].background) break;
            const uint32_t inEffect[2] = {before[n].foreground, before[n].background};
            for (int k = 0; k < 2; k++) {
                const uint32_t c = inEffect[k], o = inEffect[1 - k];
                if (c >= UNKNOWN_COLOUR) continue;
                look(FULL_BLOCK, c, c);
                if (o < UNKNOWN_COLOUR && o != c)
                    for (uint8_t glyph : {(uint8_t)UPPER_HALF, (uint8_t)LIGHT_SHADE, (uint8_t)MEDIUM_SHADE}) look(glyph, c, o);
                const Rgb& rc = tables_->codeRgb[c];
                // A blend's other colour.
                for (float share : {LIGHT_SHARE, MEDIUM_SHARE, 1 - LIGHT_SHARE}) {
                    const Rgb want = {(t.mean.r - rc.r * (1 - share)) / share, (t.mean.g - rc.g * (1 - share)) / share,
                                      (t.mean.b - rc.b * (1 - share)) / share};
                    look(share == MEDIUM_SHARE ? MEDIUM_SHADE : share < 0.5f ? LIGHT_SHADE : DARK_SHADE, NearestCode(want), c);
                }
            }
        }
        // The move to this cell from each way to the cell before, over the
        // cells it left as shown: the same for every candidate.
        uint32_t moveBytes[ROW_BEAM];
        for (int n = 0; n < beforeCount; n++) {
            const Node& p = before[n];
            moveBytes[n] = p.gap ? (uint32_t)MoveBytes(p.cursor, p.cursor < 0 ? -1 : 0, x, 0, ANY_COLUMN) : 0;
        }
        // The cheapest ways to each candidate's forms from the ways to the cell before.
        int made = 0;
        for (int i = 0; i < count; i++) {
            const Candidate& c = cs[i];
            const float error = c.error * (float)length;
            if (made == ROW_BEAM && before[0].cost + error >= ns[ROW_BEAM - 1].cost) continue;  // none can be
            for (int k = 0; k < (c.kept ? 1 : c.forms); k++) {
                const PricedForm& priced = c.form[k];
                const TerminalCell& form = priced.cell;
                const bool anyForeground = form.foreground == ANY_COLOUR, anyBackground = form.background == ANY_COLOUR;
                float cheapest = NO_LOOK;
                int from = 0;
                uint32_t cheapestBytes = 0;
                GlyphRun cheapestRun;
                for (int n = 0; n < beforeCount; n++) {
                    const Node& p = before[n];
                    float cost = p.cost;
                    uint32_t more = 0;
                    GlyphRun run = p.run;
                    if (!c.kept) {
                        // The byte model's: the colours it sets, the move over
                        // cells left as shown, its glyph (a colour change or a
                        // move ends the glyph run REP could go on with).
                        const uint32_t colour = ColourBytes(priced, p.foreground, p.background);
                        if (colour > 0 || p.gap) run = GlyphRun();
                        more = colour + moveBytes[n] + PutGlyphBytes(run, form.glyph, priced.glyphBytes, repeat);
                        if (length > 1) {  // the rest repeat it
                            more += RepeatBytes(run.repeats + length - 1, priced.glyphBytes, repeat) -
                                    RepeatBytes(run.repeats, priced.glyphBytes, repeat);
                            run.repeats = (uint16_t)(run.repeats + length - 1);
                        }
                        cost += bytePrice_ * (float)more;
                    }
                    if (cost < cheapest) cheapest = cost, from = n, cheapestBytes = p.bytes + more, cheapestRun = run;
                }
                const Node& p = before[from];
                Node best = {cheapest, cheapestBytes, p.foreground, p.background, true, p.cursor, p.run,
                             (int16_t)from, (int8_t)i, (int8_t)k};
                if (!c.kept) {
                    if (!anyForeground) best.foreground = form.foreground;
                    if (!anyBackground) best.background = form.background;
                    best.gap = false, best.cursor = (int16_t)(x + length), best.run = cheapestRun;
                }
                best.cost += error;
                if (made == ROW_BEAM && best.cost >= ns[ROW_BEAM - 1].cost) continue;
                int at = made < ROW_BEAM ? made++ : ROW_BEAM - 1;
                while (at > 0 && ns[at - 1].cost > best.cost) ns[at] = ns[at - 1], at--;
                ns[at] = best;
            }
        }
        nodeCount_[(size_t)r] = made;
    }
    // Back along the cheapest way to the row's end.
    int at = 0;
    for (int r = spans - 1; r >= 0; r--) {
        const Node& n = nodes_[(size_t)r][(size_t)at];
        const Candidate& c = candidates_[(size_t)r][(size_t)n.candidate];
        for (int x = spans_[(size_t)r].begin; x < spans_[(size_t)r].end; x++) out[x] = c.kept ? shown[x] : c.cell;
        if (r == spans - 1) {
            colours[0] = n.foreground, colours[1] = n.background;
            if (bytes) *bytes = n.bytes;
        }
        at = n.back;
    }
}
