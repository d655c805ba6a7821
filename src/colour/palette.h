// palette.h - the palette of cell values and the tables built from it.
//
// The palette file default.pal (in the data folder) lists Cells (glyph, attribute) with the
// RGB colour each stands for. From it LoadPalette builds the ShadeTable
// (every entry darkened in 256 levels) and the ColourCube (every colour
// quantised to 4 bits a channel). Per frame, colours become Cells only through
// these tables; NearestColour is a linear search for set-up time.
//
// File format, little-endian: int16 count N, then N records of five bytes:
// glyph, attribute, red, green, blue.
#pragma once
#include <cstdint>
#include "console/frame.h"

inline constexpr const char PALETTE_FILE_NAME[] = "default.pal";

typedef int16_t PaletteIndex;
constexpr PaletteIndex TRANSPARENT_INDEX = -2;

typedef PaletteIndex ShadeRow[256];

extern int16_t PaletteCount;     // N
extern Cell* PaletteCells;       // N Cells
extern uint32_t* PaletteRGB;     // N packed 0x00RRGGBB colours
extern ShadeRow* ShadeTable;     // ShadeTable[i][k]: entry i darkened to level k
extern PaletteIndex ColourCube[16][16][16];

// Loads default.pal from the data folder (console/data_folder.h).
bool LoadPalette();
// The most entries a palette may have: one for each of the colour cube's
// 4096 cells and some to spare (the shipped palette has a few hundred). It
// keeps building the tables well under a second whatever the colours
// (bench/palette_worst_bench.cpp).
constexpr int MAX_PALETTE_ENTRIES = 4608;

// Loads a palette file from any path. A file that cannot be opened, has no
// entries or more than MAX_PALETTE_ENTRIES, or ends early is refused (false,
// a message on standard error).
bool LoadPaletteFile(const char* path);
void ReleasePalette();

PaletteIndex NearestColour(int r, int g, int b);
PaletteIndex CubeColour(int r, int g, int b);
PaletteIndex PaletteIndexOf(Cell c);

// The linear search PaletteIndexOf stands for; kept for tests and benchmarks.
PaletteIndex PaletteIndexOfLinear(Cell c);

inline bool IsPaletteIndex(int v) { return v >= 0 && v < PaletteCount; }
