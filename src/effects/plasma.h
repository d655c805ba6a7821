// plasma.h - a flowing, colour-cycling sine plasma.
//
// SetupPlasma (after the palette is loaded) fills the 512-entry SineTable and
// the 512 PlasmaColours picked from it by NearestColour. PlasmaEffect(elapsed)
// sums three sine waves over the cells, adds a rising offset, and a fourth
// wave zooms the pattern; per frame it only multiplies and looks up tables.
#pragma once
#include <cstdint>

constexpr int PLASMA_TABLE_SIZE = 512;

// SineTable[i] = 128 + trunc(127 sin(i / 2pi)): about 13 periods, not one.
extern int32_t SineTable[PLASMA_TABLE_SIZE];
// Palette indices: red from SineTable[i >> 1], green [i >> 2], blue [i].
extern int32_t PlasmaColours[PLASMA_TABLE_SIZE];
// Phases advanced by 1, 2 and 3 a millisecond.
extern double PlasmaPhase1, PlasmaPhase2, PlasmaPhase3;

bool SetupPlasma();
bool ReleasePlasma();
void PlasmaEffect(int elapsed);

// The value modulo 512 in 0..511 (two's complement low 9 bits), so -3 gives 509.
inline int PlasmaWrap(int n) { return n & (PLASMA_TABLE_SIZE - 1); }
// Phases back to 0; for tests.
void ResetPlasma();
