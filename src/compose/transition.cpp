// transition.cpp - composes the back buffer and the other buffer into the
// output buffer and presents it.
//
// alpha runs from 0 to 255 (clamped): Dissolve, Crossfade and HorizontalWipe
// give the back buffer more of the frame as it rises; VerticalWipe gives the
// other buffer more rows, from none at 0 to all but the last at 255. Neither
// drawing buffer nor the buffer index is changed.
#include "compose/transition.h"

#include "colour/palette.h"
#include "console/frame.h"
#include "console/random.h"

// One draw of the shared generator per cell, in row order: the back buffer's
// cell shows when r + alpha > 254.
static void ComposeDissolve(const Cell* back, const Cell* other, int alpha) {
    for (int i = 0; i < SCREEN_CELLS; i++) {
        int r = Rand() % 254;
        OutputBuffer[i] = r + alpha > 254 ? back[i] : other[i];
    }
}

static int BlendLevel(int b, int o, int alpha) {
    int v = (b * alpha + o * (255 - alpha)) >> 12;
    if (v < 0) v = 0;
    if (v > 15) v = 15;
    return v;
}

// Blends the two cells' palette colours and quantises the blend to 4-bit
// levels through the ColourCube.
static void ComposeCrossfade(const Cell* back, const Cell* other, int alpha) {
    for (int i = 0; i < SCREEN_CELLS; i++) {
        uint32_t b = PaletteRGB[PaletteIndexOf(back[i])];
        uint32_t o = PaletteRGB[PaletteIndexOf(other[i])];
        int r4 = BlendLevel((b >> 16) & 0xFF, (o >> 16) & 0xFF, alpha);
        int g4 = BlendLevel((b >> 8) & 0xFF, (o >> 8) & 0xFF, alpha);
        int b4 = BlendLevel(b & 0xFF, o & 0xFF, alpha);
        OutputBuffer[i] = PaletteCells[ColourCube[r4][g4][b4]];
    }
}

// Columns up to T from the back buffer, the rest from the other buffer.
static void ComposeHorizontalWipe(const Cell* back, const Cell* other, int alpha) {
    int T = alpha * 80 / 256;
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            int i = y * SCREEN_WIDTH + x;
            OutputBuffer[i] = x <= T ? back[i] : other[i];
        }
}

// Rows above T from the other buffer, the rest from the back buffer.
static void ComposeVerticalWipe(const Cell* back, const Cell* other, int alpha) {
    int T = alpha * 50 / 256;
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            int i = y * SCREEN_WIDTH + x;
            OutputBuffer[i] = y < T ? other[i] : back[i];
        }
}

void Transition(int mode, int alpha) {
    if (alpha < 0) alpha = 0;
    if (alpha > 255) alpha = 255;
    const Cell* back = BackBuffer;
    const Cell* other = OtherBuffer();
    switch (mode) {
        case Dissolve: ComposeDissolve(back, other, alpha); break;
        case Crossfade: ComposeCrossfade(back, other, alpha); break;
        case HorizontalWipe: ComposeHorizontalWipe(back, other, alpha); break;
        case VerticalWipe: ComposeVerticalWipe(back, other, alpha); break;
        default: break;
    }
    PresentBuffer(OutputBuffer);
}
