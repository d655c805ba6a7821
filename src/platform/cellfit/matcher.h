// matcher.h - the looks of terminal cells for a picture's colours, at a
// colour depth (platform-internal).
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cellfit/bytes.h"
#include "platform/cellfit/cells.h"
#include "platform/cellfit/colours.h"

// Chooses how the terminal cells of a row show two colours stacked each
// (their upper and lower halves, RGB): an upper half block in two colours, a
// solid colour, or a light or medium shade blending two; the colours are the
// depth's (24-bit: the colours themselves).
//
// Colours are compared in sRGB, the space the terminal blends a shade's
// pixels in and a screenshot is averaged in. A look's error is its halves'
// squared distances from the two colours plus, weighed in, the distance of
// its colour from a distance from theirs (the cell seen as one, as the eye
// and any averaging see it). Each row is chosen as a whole: among the looks
// close to each cell's colours, the cell on screen, and the looks that keep
// the colours in effect or one of them, the row's looks minimise the sum of
// their errors plus their bytes at a price per byte, the bytes as the
// encoder will send them (colour changes, glyphs, repeats, cursor moves over
// cells left as they are). So a cell takes a look that costs a colour change
// only where that is worth its bytes, and keeps what the terminal shows
// where nothing much closer is to be had.
//
// In 24-bit colour a cell is chosen on its own (Best): exact, but for a
// cheaper one that looks the same.
//
// A row is weighed in spans of cells that are to look the same (the same
// colours and cell on screen: inside one console cell at large sizes), each
// once. The looks close to two colours are remembered for the colours' steps
// (six bits a channel, a table of fixed size), their errors worked out for
// the colours themselves; a row's search keeps its scratch here: a matcher
// is for one thread at a time. The tables its depth and palette decide are
// shared by every matcher of the same.
class CellMatcher {
public:
    CellMatcher(ColourDepth depth, const TerminalPalette& palette, bool darkBackgrounds);
    // 16 or 256 colours: the looks of a row of width cells whose halves are
    // upper and lower, where the terminal shows shown (null: not known);
    // colours holds the foreground and background in effect before the row,
    // then after it. repeat: the terminal repeats glyphs (REP). With bytes,
    // the bytes the row's looks cost as the byte model counts them (drawn
    // along the row from its start, each cell left as shown skipped by a
    // cursor move).
    void Row(const uint32_t* upper, const uint32_t* lower, int width, const TerminalCell* shown, bool repeat,
             uint32_t colours[2], TerminalCell* out, uint32_t* bytes = nullptr);
    // One cell's look. In 24-bit colour hints are cells that would cost
    // fewer bytes (the one on screen, the one to the left), taken where they
    // look the same. At other depths, the look Row chooses for a row of one.
    TerminalCell Best(uint32_t upper, uint32_t lower, const TerminalCell* hints = nullptr, int hintCount = 0);
    // The error of a look of this matcher's depth for the two colours.
    // (24-bit: the halves' squared OKLab distances.)
    float Error(const TerminalCell& cell, uint32_t upper, uint32_t lower);
    ColourDepth Depth() const { return depth_; }
    const TerminalPalette& Palette() const { return palette_; }
    bool DarkBackgrounds() const { return dark_; }
    // The error one byte is worth (0: the closest looks, whatever they cost).
    float BytePrice() const { return bytePrice_; }
    void SetBytePrice(float price) { bytePrice_ = price; }

    struct Rgb {
        float r, g, b;  // 0 to 1
    };

private:
    // The error of a look that cannot show the colours (its colour is not
    // known, or not of this depth), and more than any sum of errors.
    static constexpr float NO_LOOK = 1e30f;
    // How much the cell seen as one counts against its two halves.
    static constexpr float MEAN_WEIGHT = 2;
    // Looks weighed for a cell, and the cheapest ways to it kept along the row.
    // (At most 21 are found: the cell on screen, CLOSE close looks, and
    // seven that keep each of the two colours in effect of the cheapest way.)
    static constexpr int MOST_CANDIDATES = 24, ROW_BEAM = 8;

    static Rgb RgbOf(uint32_t rgb);
    static float Distance(const Rgb& x, const Rgb& y);
    static Rgb Blend(const Rgb& f, const Rgb& b, float share);

    // The colours a look is to show: the two halves and the cell seen as one.
    struct Target {
        Rgb upper, lower, mean;
    };
    struct Mix {  // a solid colour or a blend of two
        uint8_t glyph;  // FULL_BLOCK solid, LIGHT_SHADE, MEDIUM_SHADE
        uint8_t foreground, background;
        Rgb rgb;
    };
    // A look of 16 or 256 colours, as remembered: a solid (FULL_BLOCK) has
    // no background.
    struct Look {
        uint8_t glyph;  // as TerminalCell's, canonical
        uint8_t foreground, background;
    };
    static constexpr int CLOSE = 6;  // looks kept per pair of colours
    struct Close {
        uint8_t count;
        Look look[CLOSE];
    };
    // A look weighed for a cell, with the bytes of its forms' parts.
    struct Candidate {
        TerminalCell cell;
        float error;
        bool kept;  // the cell on screen, left as it is
        int forms;
        PricedForm form[2];
    };
    // The cheapest way along the row to a form of a candidate: its cost
    // (errors plus bytes at the price) and bytes, the colours then in
    // effect, where the cursor is, and the way before.
    struct Node {
        float cost;
        uint32_t bytes;
        uint32_t foreground, background;
        bool gap;        // left as shown: the next cell drawn needs a cursor move
        int16_t cursor;  // the column after the last cell drawn (-1: none yet)
        GlyphRun run;    // what REP could repeat
        int16_t back;
        int8_t candidate, form;
    };
    float DirectError(const TerminalCell& cell, const Lab& upper, const Lab& lower);
    Lab RgbLab(uint32_t rgb);  // LabOf, remembered
    uint32_t NearestCode(const Rgb& want) const;
    bool Allowed(uint32_t foreground, uint32_t background) const;
    float ErrorOf(const TerminalCell& cell, const Target& t) const;
    const Close& CloseLooks(uint32_t upper, uint32_t lower);
    void NearestMixes(const Rgb& p, int count, int* out) const;

    ColourDepth depth_;
    TerminalPalette palette_;
    bool dark_;
    float bytePrice_;
    uint32_t first_ = 0, last_ = 0;  // the depth's codes
    static constexpr int NEAREST_STEPS = 64;
    // What the depth, palette and backgrounds alone decide, shared by every
    // matcher of the same.
    struct Tables {
        ColourDepth depth;
        TerminalPalette palette;
        bool dark;
        std::vector<Rgb> codeRgb;      // by code, 0-255
        std::vector<uint8_t> nearest;  // Sixteen: the code nearest to each point of a grid over the colours
        std::vector<Mix> mixes;        // every solid and blend, as a tree of alternating axes (NearestMixes)
    };
    std::shared_ptr<const Tables> tables_;
    std::vector<uint64_t> closeKey_;  // CloseLooks': by a hash of the two colours' steps, the steps (empty: none)
    std::vector<Close> close_;        // and their close looks
    std::vector<uint32_t> labKey_;  // RgbLab's: by a hash of the RGB, the RGB (empty: none)
    std::vector<Lab> labOf_;        // and its Lab
    // A row's cells that are to look the same: [begin, end), the same
    // colours and cell on screen.
    struct Span {
        int begin, end;
    };
    // Row's scratch, per span of the row: the looks weighed and the cheapest ways to them.
    std::vector<Span> spans_;
    std::vector<std::array<Candidate, MOST_CANDIDATES>> candidates_;
    std::vector<std::array<Node, ROW_BEAM>> nodes_;
    std::vector<int> nodeCount_;
};
