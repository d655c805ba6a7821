// blobs.cpp - the blob field, computed from per-frame tables of squared distances.
//
// Positions can stray far off screen after a long frame, so the field's sums
// and the 64-bit product are taken modulo 2^32 and 2^64 (two's complement
// wrap-around) rather than left to overflow.
#include "effects/blobs.h"

#include "colour/palette.h"
#include "console/frame.h"
#include "console/random.h"

static const BlobPoint BLOB_START[BLOB_COUNT] = {
    {0, 0, 8, 5},
    {40, 49, 3, -6},
    {80, 0, -8, 3},
};

BlobPoint BlobPoints[BLOB_COUNT] = {
    {0, 0, 8, 5},
    {40, 49, 3, -6},
    {80, 0, -8, 3},
};

// Squared distances of each point's cell to every column and row; scratch.
static int32_t ColumnDistance[BLOB_COUNT][SCREEN_WIDTH];
static int32_t RowDistance[BLOB_COUNT][SCREEN_HEIGHT];

static int32_t WrapAdd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
static int32_t WrapSub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
static int32_t WrapMul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }

bool SetupBlobs() { return true; }
bool ReleaseBlobs() { return true; }

void BlobEffect(int elapsed) {
    for (int p = 0; p < BLOB_COUNT; p++) {
        int32_t cx = BlobPoints[p].x / 512;
        int32_t cy = BlobPoints[p].y / 512;
        for (int c = 0; c < SCREEN_WIDTH; c++) {
            int32_t d = WrapSub(cx, c);
            ColumnDistance[p][c] = WrapMul(d, d);
        }
        for (int r = 0; r < SCREEN_HEIGHT; r++) {
            int32_t d = WrapSub(cy, r);
            RowDistance[p][r] = WrapMul(d, d);
        }
    }

    Cell* out = BackBuffer;
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            int32_t d0 = WrapAdd(ColumnDistance[0][x], RowDistance[0][y]);
            int32_t d1 = WrapAdd(ColumnDistance[1][x], RowDistance[1][y]);
            int32_t d2 = WrapAdd(ColumnDistance[2][x], RowDistance[2][y]);
            int64_t product = (int64_t)((uint64_t)(int64_t)d0 * (uint64_t)(int64_t)d2 * (uint64_t)(int64_t)d1);
            int32_t v = (int32_t)(product >> 20);
            int32_t h = WrapAdd(WrapSub(255, v), x);  // 255 - v + x
            int32_t blue = WrapAdd(h, y) / 2;
            const Cell& cell = PaletteCells[CubeColour(0, h, blue)];
            out->Char.AsciiChar = cell.Char.AsciiChar;
            out->Attributes = cell.Attributes;
            out++;
        }
    }

    for (int p = 0; p < BLOB_COUNT; p++) {
        BlobPoint& b = BlobPoints[p];
        b.x = WrapAdd(b.x, WrapMul(WrapMul(b.vx, elapsed), 4));
        b.y = WrapAdd(b.y, WrapMul(WrapMul(b.vy, elapsed), 4));
        if (b.x < 0) b.vx = (Rand() % 10) + 2;
        if (b.x > BLOB_RIGHT) b.vx = -2 - (Rand() % 10);
        if (b.y < 0) b.vy = (Rand() % 10) + 2;
        if (b.y > BLOB_BOTTOM) b.vy = -2 - (Rand() % 10);
    }
}

void ResetBlobs() {
    for (int p = 0; p < BLOB_COUNT; p++) BlobPoints[p] = BLOB_START[p];
}
