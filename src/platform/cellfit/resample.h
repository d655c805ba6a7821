// resample.h - the console's picture on the half cells of a terminal's grid
// (platform-internal).
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstdint>
#include <vector>

#include "platform/core/console_model.h"

// Each console cell's colour from a distance (CellRgb) as RGB floats, 0-255,
// 50 x 80 row-major: what the resamples average and correct toward.
void ConsoleCellColours(const ConsoleModel& model, std::vector<float>& out);

// One direction of the resample: units console cells (columns or rows) onto
// outputs (terminal columns or half rows), output j covering [edges[j],
// edges[j + 1]) in console cells.
struct ResampleAxis {
    // Output j's taps [begin[j], begin[j + 1]): console unit unit[t], of which it
    // covers share[t]; weight[t] is that over the output's own width (the area average).
    std::vector<int> begin, unit;
    std::vector<float> share, weight;
    // Output j's correction [gainBegin[j], gainBegin[j + 1]): gain[t] times
    // the error of unit gainUnit[t].
    std::vector<int> gainBegin, gainUnit;
    std::vector<float> gain;


    void Make(int units, const std::vector<double>& edges);
};

// What ResampledPicture keeps from one call to the next: the taps and gains
// of the size last asked for, and its scratch. Pictures are RGB floats,
// row-major.
struct Resampler {
    int width = 0, height = 0;
    double upperShare = 0;
    ResampleAxis across, down;
    std::vector<float> cells;    // the console cells' colours, 50 x 80
    std::vector<float> rowsWide; // 50 x width: the cells averaged across; then the corrections across
    std::vector<float> area;     // height x width: the area average
    std::vector<float> picture;  // height x width: corrected
    std::vector<float> error;    // 50 x 80: what each cell's mean lacks
    std::vector<uint32_t> out;
};

// The console's picture on the halves of width x rows terminal cells, as
// RGB, row-major (2 * rows rows of width). upperShare: how much of a cell's
// height its upper half block covers (a font of an odd number of pixel rows
// rounds it down). Each console cell counts as its colour from a distance
// (CellRgb). The console cells' colours averaged by area onto the half cells,
// then corrected so that every console cell keeps its own mean colour over
// the half cells it covers (the area average blurs each edge by its
// straddling half cells), as far as a half cell may move from its area
// average: RESAMPLE_TINT_LIMIT (RGB distance), beyond which what makes up
// for a neighbour's colour shows as a tint. The tables for a size are made
// once and kept in r, with the scratch; the reference is r's, valid until the
// next call with it.
constexpr float RESAMPLE_TINT_LIMIT = 16;
const std::vector<uint32_t>& ResampledPicture(Resampler& r, const ConsoleModel& model, int width, int rows,
                                              double upperShare);
