// geometry.cpp - the terminals measured, and the nominal edges elsewhere.
#include "platform/cellfit/geometry.h"

// In pixels of the measured cell, from a screenshot of a test pattern.
const TerminalGeometry MEASURED_GEOMETRY[] = {
    {"xterm, DejaVu Sans Mono 10",
     8,
     17,
     {8.22 / 17,
      {14.09 / 17, 12.06 / 17, 10.04 / 17, 6.04 / 17, 4.04 / 17, 2.04 / 17},
      {16.25 / 17, 16.25 / 17, 16.27 / 17, 16.33 / 17, 16.36 / 17, 16.38 / 17},
      {0.94 / 8, 2.02 / 8, 3.09 / 8, 4.17 / 8, 5.25 / 8, 6.33 / 8, 7.49 / 8},
      16.47 / 17,
      4.1 / 8,
      8.04 / 17,
      16.3 / 17}},
};
const int MEASURED_GEOMETRY_COUNT = (int)(sizeof MEASURED_GEOMETRY / sizeof MEASURED_GEOMETRY[0]);

BlockEdges BlockEdgesFor(int cellHeight) {
    for (int i = 0; i < MEASURED_GEOMETRY_COUNT; i++)
        if (MEASURED_GEOMETRY[i].cellHeight == cellHeight) return MEASURED_GEOMETRY[i].blocks;
    // A font of an odd number of pixel rows splits the half blocks a row above the middle.
    const double upper = cellHeight >= 2 ? (double)(cellHeight / 2) / cellHeight : 0.5;
    static const int LOWER_EIGHTHS_OF[6] = {1, 2, 3, 5, 6, 7};
    BlockEdges e;
    e.upperHalfBottom = upper;
    for (int i = 0; i < 6; i++) e.lowerEighthTop[i] = 1 - LOWER_EIGHTHS_OF[i] / 8.0, e.lowerEighthBottom[i] = 1;
    for (int k = 1; k <= 7; k++) e.leftEighthRight[k - 1] = k / 8.0;
    e.leftEighthBottom = 1;
    e.quadrantSplit = 0.5;
    e.lowerQuadrantTop = upper, e.lowerQuadrantBottom = 1;
    return e;
}
