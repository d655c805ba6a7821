// palette_fuzz.cpp - the palette loader and table build on any bytes, then
// the lookups.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (LoadPaletteFile(fuzz::AsFile(data, size))) {
        for (int i = 0; i < PaletteCount; i++)
            if (ShadeTable[i][0] != i || !IsPaletteIndex(ShadeTable[i][255])) abort();
        if (!IsPaletteIndex(CubeColour(300, -5, 128)) || !IsPaletteIndex(NearestColour(0, 0, 0))) abort();
        PaletteIndexOf(PaletteCells[PaletteCount - 1]);
    }
    ReleasePalette();
    return 0;
}
