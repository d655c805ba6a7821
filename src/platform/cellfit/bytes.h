// bytes.h - the byte model: the escape sequences that draw cells, and how
// many bytes each takes (platform-internal).
//
// The encoder writes with these, and whatever weighs bytes before it (the
// row matcher choosing looks, the encoder's row planner) counts with the
// same functions, so a change to a sequence moves every estimate with it.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstdint>
#include <string>

#include "platform/cellfit/cells.h"
#include "platform/cellfit/numbers.h"

// ---- colours ----

// Appends the SGR parameters of a colour (no "ESC [" or "m").
void AppendSgrColour(std::string& out, uint32_t code, bool background, ColourDepth depth);
// Their length in bytes.
int SgrColourBytes(uint32_t code, bool background, ColourDepth depth);

// A form with the lengths of its parts worked out once: its glyph's UTF-8
// and each colour's SGR parameter.
struct PricedForm {
    TerminalCell cell;
    int glyphBytes, foregroundBytes, backgroundBytes;
};
PricedForm Price(const TerminalCell& form, ColourDepth depth);

// The bytes of the SGR that sets what a form needs of the colours in
// effect: "ESC [", a parameter for each colour that changes, ";" between
// two, "m". (This and the glyph run's bytes are inline: the matcher and the
// planner weigh them many times a cell.)
inline uint32_t ColourBytes(const PricedForm& form, uint32_t foreground, uint32_t background) {
    const bool f = form.cell.foreground != ANY_COLOUR && form.cell.foreground != foreground;
    const bool b = form.cell.background != ANY_COLOUR && form.cell.background != background;
    if (!f && !b) return 0;
    return (uint32_t)(3 + (f ? form.foregroundBytes : 0) + (b ? form.backgroundBytes : 0) + (f && b ? 1 : 0));
}
int ColourChangeBytes(const TerminalCell& form, uint32_t foreground, uint32_t background, ColourDepth depth);
// Appends that SGR and updates the colours in effect.
void AppendColourChange(std::string& out, const TerminalCell& form, uint32_t& foreground, uint32_t& background,
                        ColourDepth depth);

// ---- cursor moves ----

// Ways to move the cursor.
enum class MoveKind : uint8_t {
    NONE,
    POSITION,        // CSI y;x H
    RETURN,          // CR, then CSI n C
    RETURN_NEWLINE,  // CR LF, then CSI n C
    RELATIVE,        // CSI n C or CSI n D
    COLUMN,          // CSI x G
    BACKSPACES,      // BS, up to three
};

struct Move {
    MoveKind kind;
    int bytes;
};

// The shortest move of the cursor from (fromX, fromY) (-1: unknown) to
// (x, y); fromX == columns is the wrap-pending position at the right edge,
// from which only absolute moves and carriage returns are sure.
Move ShortestMove(int fromX, int fromY, int x, int y, int columns);
int MoveBytes(int fromX, int fromY, int x, int y, int columns);
void AppendMove(std::string& out, int fromX, int fromY, int x, int y, int columns);

// ---- glyphs ----

// Bytes of k repeats of a glyph of g bytes: the glyphs, or CSI k b (REP)
// where the terminal repeats and that is shorter.
inline uint32_t RepeatBytes(int k, int g, bool repeat) {
    const int glyphs = k * g;
    if (!repeat || k == 0) return (uint32_t)glyphs;
    const int rep = 3 + (k > 1 ? Digits(k) : 0);
    return (uint32_t)(rep < glyphs ? rep : glyphs);
}

// The glyph just before the cursor, written with nothing after it, and how
// many times it was repeated after its first: what REP (CSI n b) could repeat.
struct GlyphRun {
    uint16_t glyph = 0;  // 0: none
    uint16_t repeats = 0;
};

// Some terminals (xterm with an outline font) draw a run of text clipped to
// the run, not to each cell, and the shade, block and line glyphs reach a
// fraction of a pixel into the next cell: into a space written in the same
// run it leaves a line of the glyph's colour, which stays there after the
// glyph's own cell has changed. A control the terminal ignores (NUL, the
// filler of ECMA-48) ends the run.
constexpr char RUN_BREAK = '\0';
constexpr bool ReachesNextCell(uint16_t glyph) { return IsBlockOrLine(glyph); }

// Whether run ends in text: its glyph last, not a REP.
inline bool EndsInText(const GlyphRun& run, int g, bool repeat) {
    return run.glyph != 0 && (run.repeats == 0 || RepeatBytes(run.repeats, g, repeat) >= (uint32_t)(run.repeats * g));
}

// What putting glyph (of g bytes) after run adds, a RUN_BREAK before it
// included; updates run. (A colour change or a cursor move between ends the
// run: run is then GlyphRun().)
inline uint32_t PutGlyphBytes(GlyphRun& run, uint16_t glyph, int g, bool repeat) {
    if (run.glyph == glyph) {
        const uint32_t more = RepeatBytes(run.repeats + 1, g, repeat) - RepeatBytes(run.repeats, g, repeat);
        run.repeats++;
        return more;
    }
    const bool breaks = glyph == SPACE && ReachesNextCell(run.glyph) && EndsInText(run, GlyphBytes(run.glyph), repeat);
    run = {glyph, 0};
    return (uint32_t)g + (breaks ? 1 : 0);
}
