// blobs.h - a glowing field around three points that bounce off the screen edges.
//
// A cell's brightness falls with the product of its squared distances to the
// three points (integers only, one 64-bit product a cell), coloured through
// CubeColour. BlobEffect(elapsed) draws, then moves the points; a bounce
// draws a new speed from the shared generator.
#pragma once
#include <cstdint>

constexpr int BLOB_COUNT = 3;
constexpr int32_t BLOB_RIGHT = 80 * 512;   // positions are in 1/512 of a cell
constexpr int32_t BLOB_BOTTOM = 50 * 512;

struct BlobPoint {
    int32_t x, y;    // 1/512 cell
    int32_t vx, vy;  // 4/512 cell a millisecond per unit
};

extern BlobPoint BlobPoints[BLOB_COUNT];

bool SetupBlobs();
bool ReleaseBlobs();
void BlobEffect(int elapsed);

// Points back to their starting positions and velocities; for tests.
void ResetBlobs();
