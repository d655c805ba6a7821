// firecube.cpp - the fire cube's heat field, its step and its painting.
#include "effects/firecube.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colour/palette.h"
#include "console/data_folder.h"
#include "console/frame.h"
#include "console/random.h"
#include "platform/file_problem.h"

// Keeps a grid of heat values that cube edges feed and an averaging pass cools, and paints it
// through a sprite row used as a colour ramp. Setup must have accepted a ramp first, because its
// width bounds the heat and its cells index ShadeTable. FireCubeEffect paints before it steps, so
// new heat shows on the next call. Within a step the edges go in first and PropagateHeat runs
// last, which brings the live cells back inside the ramp.
int32_t HeatField[HEAT_COLUMNS][HEAT_ROWS];
int32_t HeatLineValue = 63;
double FireTurnAngle = 0;
double FireTiltAngle = 0;
int32_t FireStepAccumulator = 0;
Sprite FireRamp = {0, 0, nullptr};

// The cube's corners are at +-15; edges 1-4 are the face z = -15, 5-8 the face
// z = +15, 9-12 join them.
static const int CUBE_EDGES[12][6] = {
    {-15, -15, -15, 15, -15, -15}, {15, -15, -15, 15, 15, -15},  {15, 15, -15, -15, 15, -15},
    {-15, 15, -15, -15, -15, -15}, {-15, -15, 15, 15, -15, 15},  {15, -15, 15, 15, 15, 15},
    {15, 15, 15, -15, 15, 15},     {-15, 15, 15, -15, -15, 15},  {-15, -15, 15, -15, -15, -15},
    {15, -15, 15, 15, -15, -15},   {15, 15, 15, 15, 15, -15},    {-15, 15, 15, -15, 15, -15},
};

// The paint reads ramp cells 0..W-1 (W = width): they must exist and be palette indices.
static bool CheckFireRamp(const char* path) {
    char problem[160];
    if (FireRamp.width <= 0) {
        snprintf(problem, sizeof problem, "has width %d; the fire ramp needs a width of at least 1", FireRamp.width);
        ReportFileProblem(path, problem);
        return false;
    }
    if (FireRamp.height <= 0 || FireRamp.cells == nullptr) {
        snprintf(problem, sizeof problem, "is %d x %d and has no cells; the fire ramp reads its first row",
                 FireRamp.width, FireRamp.height);
        ReportFileProblem(path, problem);
        return false;
    }
    // One bad cell rejects the whole ramp, since the paint uses these values as ShadeTable rows
    // without testing them again.
    for (int i = 0; i < FireRamp.width; i++) {
        if (!IsPaletteIndex(FireRamp.cells[i])) {
            snprintf(problem, sizeof problem, "has ramp cell %d = %d, not a palette index (0..%d)", i, FireRamp.cells[i],
                     PaletteCount - 1);
            ReportFileProblem(path, problem);
            return false;
        }
    }
    return true;
}

bool SetupFireCube() { return SetupFireCubeFrom(DataPath("fire.spr").c_str()); }

bool SetupFireCubeFrom(const char* rampPath) {
    // A non-null cells pointer marks an owned sprite, so a repeated setup releases the old ramp
    // before loading over it.
    if (FireRamp.cells != nullptr) {
        ReleaseSprite(FireRamp);
        FireRamp = Sprite{0, 0, nullptr};
    }
    if (!LoadSprite(rampPath, FireRamp)) return false;
    if (!CheckFireRamp(rampPath)) {
        // The check can fail because cells is null, hence the test before the release. The emptied
        // ramp makes FireCubeEffect return at once.
        if (FireRamp.cells != nullptr) ReleaseSprite(FireRamp);
        FireRamp = Sprite{0, 0, nullptr};
        return false;
    }
    return true;
}

bool ReleaseFireCube() {
    if (FireRamp.cells != nullptr) ReleaseSprite(FireRamp);
    FireRamp = Sprite{0, 0, nullptr};
    return true;
}

// Integer line stepping: the longer axis advances on each pass, the shorter one when err reaches
// major. From (0,0) to (4,2) it visits (0,0), (1,1), (2,1), (3,2), (4,2). Equal end points give
// one cell.
void DrawHeatLine(int x0, int y0, int x1, int y1) {
    int dx = abs(x1 - x0), dy = abs(y1 - y0);
    int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    bool xMajor = dx >= dy;
    int major = xMajor ? dx : dy;
    int minor = xMajor ? dy : dx;
    int err = major / 2;
    int x = x0, y = y0;
    for (int i = 0; i <= major; i++) {
        // The test keeps writes out of the border, which PropagateHeat reads as cold neighbours.
        if (x >= 0 && x <= SCREEN_WIDTH - 1 && y >= 0 && y <= SCREEN_HEIGHT - 1) HeatField[x + 1][y] = HeatLineValue;
        err += minor;
        if (err >= major) {
            if (xMajor)
                y += sy;
            else
                x += sx;
            err -= major;
        }
        if (xMajor)
            x += sx;
        else
            y += sy;
    }
}

void DrawCubeEdge(int x0, int y0, int z0, int x1, int y1, int z1) {
    const double cA = cos(FireTurnAngle), sA = sin(FireTurnAngle);
    const double cB = cos(FireTiltAngle), sB = sin(FireTiltAngle);
    const int ends[2][3] = {{x0, y0, z0}, {x1, y1, z1}};
    int screen[2][2];
    for (int e = 0; e < 2; e++) {
        const double X = ends[e][0], Y = ends[e][1], Z = ends[e][2];
        // w is the depth after rotation. Cube corners lie within 26 units of the centre, so 256 +
        // w stays well above zero.
        const double w = sB * Z - cA * cB * X - sA * cB * Y;
        const double s = 1 / (256 + w);
        // Perspective around screen centre (40, 25). With both angles 0, corner (-15,-15,-15) has
        // w = 15 and lands on cell (25, 39).
        screen[e][0] = (int)((cA * Y - sA * X) * s * 256 + 40);
        screen[e][1] = (int)((-cA * sB * X - sA * sB * Y - cB * Z) * s * 256 + 25);
    }
    DrawHeatLine(screen[0][0], screen[0][1], screen[1][0], screen[1][1]);
}

void PropagateHeat() {
    const int ceiling = FireRamp.width;
    // Works in place from the top down, so row y + 1 still holds the previous pass's heat and heat
    // climbs one row a pass.
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        for (int c = 1; c <= SCREEN_WIDTH; c++) {
            int n = (HeatField[c - 1][y + 1] + HeatField[c][y + 1] + HeatField[c + 1][y + 1] + HeatField[c][y]) / 4;
            // Noise and cooling together change n by -4 to +3. Neighbours 63, 63, 63 over a cold
            // cell average 47 and end at 43 to 50, before the ceiling. A zero average draws no
            // random number and stays cold.
            if (n != 0) n = n + 4 - (Rand() % 8);
            n = n - 1;
            if (n < 0) n = 0;
            if (n >= ceiling) n = ceiling - 1;
            HeatField[c][y] = n;
        }
    }
}

void FireCubeEffect(int elapsed) {
    if (FireRamp.cells == nullptr || FireRamp.width <= 0) return;

    // Every step ends by clamping the live cells to 0..W-1, so the guard
    // never fires in the running demo; it only keeps a field written outside
    // a step (or left from a wider ramp) inside the ramp.
    const int ceiling = FireRamp.width;
    Cell* out = BackBuffer;
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            int v = HeatField[x + 1][y];
            // As unsigned, a negative v becomes huge, so one comparison catches both ends.
            if ((unsigned)v >= (unsigned)ceiling) v = v < 0 ? 0 : ceiling - 1;
            PaletteIndex p = FireRamp.cells[v];
            const Cell& cell = PaletteCells[ShadeTable[p][0]];
            out->Char.AsciiChar = cell.Char.AsciiChar;
            out->Attributes = cell.Attributes;
            out++;
        }
    }

    FireStepAccumulator += elapsed;
    if (FireStepAccumulator < FIRE_STEP_MS) return;

    for (int e = 0; e < 12; e++) {
        const int* edge = CUBE_EDGES[e];
        DrawCubeEdge(edge[0], edge[1], edge[2], edge[3], edge[4], edge[5]);
    }
    FireTurnAngle += 0.04;
    FireTiltAngle += 0.02;
    // Ranges over 31..63 and is used by the next step's lines. The first step draws with 63, then
    // this gives 47.
    HeatLineValue = 47 - (int)(-16 * sin(FireTurnAngle * cos(FireTiltAngle) * 0.125));
    // Time beyond the threshold is dropped, not carried over: 10 ms frames step on every second
    // call.
    FireStepAccumulator = 0;
    PropagateHeat();
}

void ResetFireCube() {
    // Clears the border too; the loaded ramp is kept.
    memset(HeatField, 0, sizeof HeatField);
    HeatLineValue = 63;
    FireTurnAngle = 0;
    FireTiltAngle = 0;
    FireStepAccumulator = 0;
}
