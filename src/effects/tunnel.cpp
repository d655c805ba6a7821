// tunnel.cpp - the tunnel's tables, its wandering window and the per-frame look-ups.
//
// All trigonometry, powers and divisions happen in SetupTunnel; a frame only
// adds the two scrolling offsets to table entries, takes six bits of each sum
// and looks the texel up through the ShadeTable.
#include "effects/tunnel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "colour/palette.h"
#include "console/data_folder.h"
#include "console/frame.h"
#include "platform/file_problem.h"

int32_t* TunnelAngle = nullptr;
int32_t* TunnelDistance = nullptr;
int32_t* TunnelShade = nullptr;
Sprite BrickTexture = {0, 0, nullptr};

int32_t TunnelClock = 0;
int32_t TunnelDepthOffset = 0;
int32_t TunnelTurnOffset = 0;

static const double TWO_PI = 6.283185307179586;  // 2 * pi, exactly as doubled

// Sums that wrap around instead of overflowing, for counters that only grow.
static int32_t WrapAdd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }

static void FillTunnelTables() {
    for (int j = 0; j < TUNNEL_SIZE; j++) {
        for (int i = 0; i < TUNNEL_SIZE; i++) {
            int x = -640 + 8 * i;
            int y = 720 - 9 * j;
            int k = j * TUNNEL_SIZE + i;

            int a;
            if (y == 0) {
                a = x >= 0 ? 4096 : 12288;
            } else {
                a = (int)(atan((double)x / y) * 16384 / TWO_PI);
                if (y < 0) a += 8192;
                if (a < 0) a += 16384;
            }
            TunnelAngle[k] = a;

            // The vertical quarter is truncated; the horizontal one is exact (x is a multiple of 8).
            int q = y / 4;
            int h = x / 4;
            int s = q * q + h * h;
            double p = pow((double)s, 0.3);
            TunnelDistance[k] = s == 0 ? 0 : (int)(97152 / p);

            int shade = (int)(-128 * cos((a + 64) * TWO_PI / 16384)) - (int)(32 * p - 256) + 64;
            if (shade > 255) shade = 255;
            if (shade < 0) shade = 0;
            TunnelShade[k] = shade;
        }
    }
}

// The effect reads the first 64 x 64 cells as palette indices, row length 64.
static bool CheckBrickTexture(const char* path) {
    char problem[160];
    if (BrickTexture.cells == nullptr || BrickTexture.width <= 0 || BrickTexture.height <= 0 ||
        (int)BrickTexture.width * BrickTexture.height < BRICK_CELLS) {
        snprintf(problem, sizeof problem, "is %d x %d cells; the tunnel texture needs at least 64 x 64 = 4096 cells",
                 BrickTexture.width, BrickTexture.height);
        ReportFileProblem(path, problem);
        return false;
    }
    for (int i = 0; i < BRICK_CELLS; i++) {
        if (!IsPaletteIndex(BrickTexture.cells[i])) {
            snprintf(problem, sizeof problem, "has cell %d (column %d, row %d) = %d, not a palette index (0..%d)", i,
                     i % BRICK_SIZE, i / BRICK_SIZE, BrickTexture.cells[i], PaletteCount - 1);
            ReportFileProblem(path, problem);
            return false;
        }
    }
    return true;
}

bool SetupTunnel() { return SetupTunnelFrom(DataPath("bricks.spr").c_str()); }

bool SetupTunnelFrom(const char* texturePath) {
    if (TunnelAngle == nullptr) TunnelAngle = (int32_t*)malloc(sizeof(int32_t) * TUNNEL_SIZE * TUNNEL_SIZE);
    if (TunnelDistance == nullptr) TunnelDistance = (int32_t*)malloc(sizeof(int32_t) * TUNNEL_SIZE * TUNNEL_SIZE);
    if (TunnelShade == nullptr) TunnelShade = (int32_t*)malloc(sizeof(int32_t) * TUNNEL_SIZE * TUNNEL_SIZE);
    if (TunnelAngle == nullptr || TunnelDistance == nullptr || TunnelShade == nullptr) return false;
    FillTunnelTables();

    if (BrickTexture.cells != nullptr) {
        ReleaseSprite(BrickTexture);
        BrickTexture = Sprite{0, 0, nullptr};
    }
    if (!LoadSprite(texturePath, BrickTexture)) return false;
    if (!CheckBrickTexture(texturePath)) {
        ReleaseSprite(BrickTexture);
        BrickTexture = Sprite{0, 0, nullptr};
        return false;
    }
    return true;
}

bool ReleaseTunnel() {
    free(TunnelAngle);
    TunnelAngle = nullptr;
    free(TunnelDistance);
    TunnelDistance = nullptr;
    free(TunnelShade);
    TunnelShade = nullptr;
    if (BrickTexture.cells != nullptr) ReleaseSprite(BrickTexture);
    BrickTexture = Sprite{0, 0, nullptr};
    return true;
}

void TunnelWindow(int32_t clock, int& cx, int& cy) {
    cx = 40 - (int)(-39 * sin((double)clock / 1200));
    cy = 55 - (int)(-39 * cos((double)clock / 2000));
}

void TunnelEffect(int elapsed) {
    if (TunnelAngle == nullptr || BrickTexture.cells == nullptr) return;

    TunnelClock = WrapAdd(TunnelClock, elapsed);
    int cx, cy;
    TunnelWindow(TunnelClock, cx, cy);

    // The offsets only grow, so the sums stay non-negative and "& 63" is the
    // reduction modulo 64; should they ever wrap, it still picks a texel.
    const PaletteIndex* texture = BrickTexture.cells;
    Cell* out = BackBuffer;
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        int k = (cy + y) * TUNNEL_SIZE + cx;
        for (int x = 0; x < SCREEN_WIDTH; x++, k++) {
            int r = (WrapAdd(TunnelDistance[k], TunnelDepthOffset) >> 7) & (BRICK_SIZE - 1);
            int c = (WrapAdd(TunnelAngle[k], TunnelTurnOffset) >> 6) & (BRICK_SIZE - 1);
            PaletteIndex t = texture[r * BRICK_SIZE + c];
            const Cell& cell = PaletteCells[ShadeTable[t][TunnelShade[k]]];
            out->Char.AsciiChar = cell.Char.AsciiChar;
            out->Attributes = cell.Attributes;
            out++;
        }
    }

    TunnelDepthOffset = WrapAdd(TunnelDepthOffset, (int32_t)(8 * (uint32_t)elapsed));
    TunnelTurnOffset = WrapAdd(TunnelTurnOffset, elapsed);
}

void ResetTunnel() {
    TunnelClock = 0;
    TunnelDepthOffset = 0;
    TunnelTurnOffset = 0;
}
