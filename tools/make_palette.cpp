// make_palette - writes the palette file data/default.pal.
//
// Usage: make_palette [OUTPUT]   (default data/default.pal)
//
// Every colour a cell can show with the 16 console colours (CONSOLE_COLOURS)
// through a space, the three shade glyphs (176, 177, 178) or the full block
// (219): the glyph's coverage c (0, 1/4, 1/2, 3/4, 1) blends foreground F and
// background B per channel as (F * 4c + B * (4 - 4c) + 2) / 4, i.e. rounded
// to nearest with halves up. Each distinct colour is written once, with the
// simplest cell that shows it:
//   - a console colour alone: a space on that background, the foreground the
//     same colour (attribute C << 4 | C), so entry 0 is black as a space with
//     attribute 0, which is what a cleared cell holds;
//   - half of two colours: 177 with the brighter (higher-numbered) colour in
//     front;
//   - a quarter of one and three quarters of another: 176 (light shade) with
//     the minor colour in front of the major one as background.
// A colour that several cells show keeps the first in that order of preference
// (space, 177, 176; lower colour numbers first).
//
// Order: the ColourCube's own-colour step lets the last entry in a 16-level
// cube cell win, so within every cube cell the best representative (nearest
// the cell's centre, then the simplest glyph) comes last. Black stays entry 0;
// then come the entries that lose their cube cell, then the winners, each
// group sorted by glyph (space, 177, 176), then colour, for a stable file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/console_colours.h"

namespace {

struct Entry {
    int glyph, attribute;
    int r, g, b;
    int rank;  // 0 space, 1 half shade, 2 quarter shade
};

int Blend(int fg, int bg, int quarters) { return (fg * quarters + bg * (4 - quarters) + 2) / 4; }

Entry MakeEntry(int glyph, int fgc, int bgc, int quarters, int rank) {
    const ConsoleRGB& f = CONSOLE_COLOURS[fgc];
    const ConsoleRGB& k = CONSOLE_COLOURS[bgc];
    return Entry{glyph, bgc << 4 | fgc, Blend(f.red, k.red, quarters), Blend(f.green, k.green, quarters),
                 Blend(f.blue, k.blue, quarters), rank};
}

int CentreDistance(const Entry& e) {
    return abs(e.r - ((e.r >> 4) * 16 + 8)) + abs(e.g - ((e.g >> 4) * 16 + 8)) + abs(e.b - ((e.b >> 4) * 16 + 8));
}

int CubeKey(const Entry& e) { return (e.r >> 4) << 8 | (e.g >> 4) << 4 | (e.b >> 4); }
int Packed(const Entry& e) { return e.r << 16 | e.g << 8 | e.b; }

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "data/default.pal";

    // Candidates in order of preference; the first cell of each colour is kept.
    std::vector<Entry> candidates;
    for (int c = 0; c < 16; c++) candidates.push_back(MakeEntry(' ', c, c, 0, 0));
    for (int a = 0; a < 16; a++)
        for (int b = a + 1; b < 16; b++) candidates.push_back(MakeEntry(177, b, a, 2, 1));
    for (int major = 0; major < 16; major++)
        for (int minor = 0; minor < 16; minor++)
            if (minor != major) candidates.push_back(MakeEntry(176, minor, major, 1, 2));

    std::vector<Entry> entries;
    std::map<int, bool> seen;
    for (const Entry& e : candidates) {
        if (seen[Packed(e)]) continue;
        seen[Packed(e)] = true;
        entries.push_back(e);
    }

    // The best representative of each cube cell: nearest its centre, then simplest.
    auto better = [](const Entry& a, const Entry& b) {
        if (CentreDistance(a) != CentreDistance(b)) return CentreDistance(a) < CentreDistance(b);
        if (a.rank != b.rank) return a.rank < b.rank;
        return Packed(a) < Packed(b);
    };
    std::map<int, Entry> best;
    for (const Entry& e : entries) {
        auto it = best.find(CubeKey(e));
        if (it == best.end() || better(e, it->second)) best[CubeKey(e)] = e;
    }
    auto isWinner = [&](const Entry& e) { return Packed(best[CubeKey(e)]) == Packed(e); };
    auto byGlyphThenColour = [](const Entry& a, const Entry& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        return Packed(a) < Packed(b);
    };

    std::vector<Entry> losers, winners;
    for (const Entry& e : entries) {
        if (Packed(e) == 0) continue;  // black goes first
        (isWinner(e) ? winners : losers).push_back(e);
    }
    std::sort(losers.begin(), losers.end(), byGlyphThenColour);
    std::sort(winners.begin(), winners.end(), byGlyphThenColour);

    std::vector<Entry> ordered;
    ordered.push_back(entries[0]);  // the space on black, attribute 0
    ordered.insert(ordered.end(), losers.begin(), losers.end());
    ordered.insert(ordered.end(), winners.begin(), winners.end());

    FILE* f = fopen(path, "wb");
    if (!f) {
        fprintf(stderr, "make_palette: cannot write %s\n", path);
        return 1;
    }
    int n = (int)ordered.size();
    fputc(n & 0xFF, f);
    fputc(n >> 8 & 0xFF, f);
    for (const Entry& e : ordered) {
        fputc(e.glyph, f);
        fputc(e.attribute, f);
        fputc(e.r, f);
        fputc(e.g, f);
        fputc(e.b, f);
    }
    if (fclose(f) != 0) {
        fprintf(stderr, "make_palette: cannot write %s\n", path);
        return 1;
    }
    printf("make_palette: %d entries (%d share a cube cell with a better one) -> %s\n", n, (int)losers.size(), path);
    return 0;
}
