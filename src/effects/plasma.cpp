// plasma.cpp - the plasma's sine and colour tables and the per-frame sum of waves.
#include "effects/plasma.h"

#include <cmath>

#include "colour/palette.h"
#include "console/data_folder.h"
#include "console/frame.h"
#include "platform/file_problem.h"

// Adds table-driven sine waves for each cell and uses the sum to pick a ready-made colour.
// SetupPlasma must fill both tables before PlasmaEffect reads them. The three phases carry the
// motion between frames; a frame draws with their old values and then advances them.
int32_t SineTable[PLASMA_TABLE_SIZE];
int32_t PlasmaColours[PLASMA_TABLE_SIZE];
double PlasmaPhase1 = 0, PlasmaPhase2 = 0, PlasmaPhase3 = 0;

bool SetupPlasma() {
    // The colours are palette indices; without a palette there are none to pick.
    if (PaletteCount <= 0) {
        ReportFileProblem(DataPath(PALETTE_FILE_NAME).c_str(), "must be loaded before the plasma is set up");
        return false;
    }
    for (int i = 0; i < PLASMA_TABLE_SIZE; i++) {
        // Entries stay within 1..255, so the divisor of the zoom in PlasmaEffect is always above
        // 1.
        SineTable[i] = 128 - (int)(-127 * sin(i * 0.15915494309189535));
        // i >> 1 and i >> 2 never exceed i, so those entries are already filled.
        PlasmaColours[i] = NearestColour(SineTable[i >> 1], SineTable[i >> 2], SineTable[i]);
    }
    return true;
}

bool ReleasePlasma() { return true; }

void PlasmaEffect(int elapsed) {
    const double p1 = PlasmaPhase1, p2 = PlasmaPhase2, p3 = PlasmaPhase3;
    // The zoom lies between about 0.33 and 0.99, and is 0.5 at phase 0.
    const double z = 1 / ((double)SineTable[PlasmaWrap((int)(p1 / 64))] / 128 + 1);

    // Per-frame terms: x * z for every column and the phases' shares.
    double xz[SCREEN_WIDTH];
    for (int x = 0; x < SCREEN_WIDTH; x++) xz[x] = x * z;
    const double shiftA = p3 / 64, shiftB = p2 / 64, shiftC = p1 / 64, shiftV = p1 / 32;

    Cell* out = BackBuffer;
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        const int b = SineTable[PlasmaWrap((int)(y * z + shiftB))];
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            const int a = SineTable[PlasmaWrap((int)(xz[x] - y + shiftA))];
            const int c = SineTable[PlasmaWrap((int)(xz[x] - shiftC))];
            // A sixth of the sum spans under 128 entries; shiftV slides that span one entry every
            // 32 ms. A sum of 400 at phase 3200 gives 166.
            const int v = PlasmaWrap((int)((a + b + c) * 0.16666666666666666 + shiftV));
            const Cell& cell = PaletteCells[PlasmaColours[v]];
            out->Char.AsciiChar = cell.Char.AsciiChar;
            out->Attributes = cell.Attributes;
            out++;
        }
    }

    PlasmaPhase1 = p1 + elapsed;
    PlasmaPhase2 = p2 + 2 * (double)elapsed;
    PlasmaPhase3 = p3 + 3 * (double)elapsed;
}

void ResetPlasma() {
    PlasmaPhase1 = 0;
    PlasmaPhase2 = 0;
    PlasmaPhase3 = 0;
}
