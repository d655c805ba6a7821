// tunnel.h - a flight through a brick-lined circular tunnel.
//
// SetupTunnel fills three 160 x 160 tables (angle around the centre, depth,
// darkness) and loads the 64 x 64 brick texture from data/bricks.spr.
// TunnelEffect(elapsed) shows an 80 x 50 window of the tables that wanders
// over them, scrolls the texture along the depth and around the axis and
// darkens it through the ShadeTable. ReleaseTunnel frees what set-up got.
#pragma once
#include <cstdint>
#include "assets/sprite.h"

constexpr int TUNNEL_SIZE = 160;          // columns and rows of each table
constexpr int BRICK_SIZE = 64;            // the texture is read as 64 x 64 cells
constexpr int BRICK_CELLS = BRICK_SIZE * BRICK_SIZE;

// Index row * TUNNEL_SIZE + column; column i is x = -640 + 8i, row j is y = 720 - 9j.
extern int32_t* TunnelAngle;     // 16384 units a turn, 0 straight up
extern int32_t* TunnelDistance;  // texture depth coordinate, 0 at the centre
extern int32_t* TunnelShade;     // ShadeTable level 0..255
extern Sprite BrickTexture;

extern int32_t TunnelClock;        // milliseconds over all calls; drives the window
extern int32_t TunnelDepthOffset;  // grows 8 a millisecond
extern int32_t TunnelTurnOffset;   // grows 1 a millisecond

bool SetupTunnel();
// SetupTunnel with the texture read from another file (tests, tools).
bool SetupTunnelFrom(const char* texturePath);
bool ReleaseTunnel();
void TunnelEffect(int elapsed);

// Top-left table column and row of the window for a clock value.
void TunnelWindow(int32_t clock, int& cx, int& cy);
// Clock and offsets back to 0; for tests.
void ResetTunnel();
