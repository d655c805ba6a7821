// film.cpp - the worn-film post-process.
//
// Each call, in this order (which fixes how the shared generator is used):
// the scratch timer, the roll timer, GreyFilter, the roll of the whole picture
// by the roll offset, the dropouts, the scratch. A timer is tested before it
// is counted down, so one that runs out fires on the next call.
// To blank a cell is to set its attribute to 0 (black on black), keeping its glyph.
#include "effects/film.h"

#include "colour/filters.h"
#include "console/frame.h"
#include "console/random.h"

int32_t FilmScratchColumn = -1;
int32_t FilmScratchTimer = 0;
int32_t FilmRollOffset = 0;
int32_t FilmRollTimer = 0;

void ResetFilmEffect() {
    FilmScratchColumn = -1;
    FilmScratchTimer = 0;
    FilmRollOffset = 0;
    FilmRollTimer = 0;
}

static void BlankCell(Cell& c) { c.Attributes = 0; }

// Moves the picture by o rows in place, without wrapping; the rows it uncovers
// keep their glyphs and are blanked.
static void RollPicture(int o) {
    if (o < 0) {
        int shift = 80 * -o;
        for (int i = 0; i <= SCREEN_CELLS - shift - 1; i++) BackBuffer[i] = BackBuffer[i + shift];
        for (int i = SCREEN_CELLS - shift; i < SCREEN_CELLS; i++) BlankCell(BackBuffer[i]);
    } else if (o > 0) {
        int shift = 80 * o;
        for (int i = SCREEN_CELLS - 1; i >= shift; i--) BackBuffer[i] = BackBuffer[i - shift];
        for (int i = 0; i < shift; i++) BlankCell(BackBuffer[i]);
    }
}

void FilmEffect(int elapsed) {
    if (FilmScratchTimer > 0) {
        FilmScratchTimer -= elapsed;
    } else {
        if (FilmScratchColumn == -1)
            FilmScratchColumn = Rand() % 80;
        else
            FilmScratchColumn = -1;
        FilmScratchTimer = Rand() % 512;
    }

    if (FilmRollTimer > 0) {
        FilmRollTimer -= elapsed;
    } else {
        FilmRollOffset = 5 - (Rand() % 10);
        FilmRollTimer = Rand() % 128;
        if (FilmRollOffset == 0) FilmRollTimer += 1500;
    }

    GreyFilter();
    RollPicture(FilmRollOffset);

    // A fresh bound before every dropout, the last one ending the run.
    for (int n = 0;; n++) {
        int bound = Rand() % 512;
        if (n >= bound) break;
        BlankCell(BackBuffer[Rand() % SCREEN_CELLS]);
    }

    if (FilmScratchColumn >= 0 && FilmScratchColumn < SCREEN_WIDTH)
        for (int y = 0; y < SCREEN_HEIGHT; y++) BlankCell(BackBuffer[y * SCREEN_WIDTH + FilmScratchColumn]);
}
