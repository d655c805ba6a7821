// firecube.h - a burning wire-frame cube.
//
// Every 18 ms (at most one step a call) the cube's twelve edges are rotated,
// projected and drawn as lines of heat into the HeatField, the angles move on,
// and the heat rises, spreads and cools. Every call paints the whole screen
// from the HeatField through the fire ramp (the first row of data/fire.spr).
#pragma once
#include <cstdint>
#include "assets/sprite.h"

// 82 columns x 51 rows, column by column: HeatField[column][row]. Columns
// 1..80, rows 0..49 are live (screen column x is field column x + 1); column
// 0, column 81 and row 50 are a border that stays 0.
constexpr int HEAT_COLUMNS = 82;
constexpr int HEAT_ROWS = 51;
constexpr int FIRE_STEP_MS = 18;

extern int32_t HeatField[HEAT_COLUMNS][HEAT_ROWS];
extern int32_t HeatLineValue;        // the heat lines write; 63 at start
extern double FireTurnAngle;         // radians
extern double FireTiltAngle;         // radians
extern int32_t FireStepAccumulator;  // milliseconds since the last step
extern Sprite FireRamp;              // its width is the ceiling of all heat

bool SetupFireCube();
// SetupFireCube with the ramp read from another file (tests, tools).
bool SetupFireCubeFrom(const char* rampPath);
bool ReleaseFireCube();
void FireCubeEffect(int elapsed);

// Projects an edge in cube space with the current angles and draws it.
void DrawCubeEdge(int x0, int y0, int z0, int x1, int y1, int z1);
// Writes HeatLineValue along the line; points off the screen are skipped one by one.
void DrawHeatLine(int x0, int y0, int x1, int y1);
// One rise-and-cool pass over the live cells, drawing from the shared generator.
void PropagateHeat();

// Field, angles, heat line value and accumulator back to their start; for tests.
void ResetFireCube();
