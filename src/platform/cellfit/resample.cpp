// resample.cpp - the console's picture resampled onto half cells.
#include "platform/cellfit/resample.h"

#include <algorithm>
#include <cmath>

#include "platform/cellfit/colours.h"

// ---- the resampled picture ----
//
// Each console cell counts as its colour from a distance (CellRgb): the
// shades' dots are finer than any half cell, and sampled they would beat
// against the grid of half cells in stripes. Half cells rarely line up with
// console cells: one that straddles a boundary mixes two cells' colours, so
// an area average leaves each cell's mean off by its neighbours' share in its
// straddling half cells (at 120 columns a third of every edge's contrast,
// which blurs the picture). The area average is only the start: a few
// corrections then move the half cells by the least change (least squares,
// the overlaps' weights solved once per size, as the taps are) that gives
// every console cell its own mean colour again over the half cells' real
// areas, the upper half block's share of a cell included; with fewer half
// cells than console cells, as near as they can. Making up for a neighbour's
// share takes its opposite colour nearby, which shows as a tint (pink beside
// grey next to cyan): so a half cell moves at most RESAMPLE_TINT_LIMIT from
// its area average, and stays in range; the means are kept as far as that
// allows (in 24-bit colour the picture's mean error at 80 x 25 goes from 2.0
// to 0.9 at 432 columns, from 6.0 to 3.7 at 120). Averages are of sRGB
// values, as CellRgb blends a cell's colours and the console's own grid
// shows them, not of light (which would lighten every shade).

void ConsoleCellColours(const ConsoleModel& model, std::vector<float>& out) {
    out.resize((size_t)CONSOLE_ROWS * CONSOLE_COLUMNS * 3);
    for (int i = 0; i < CONSOLE_ROWS; i++)
        for (int k = 0; k < CONSOLE_COLUMNS; k++) {
            const CHAR_INFO& cell = model.cells[i][k];
            const uint32_t rgb = CellRgb((uint8_t)cell.Char.AsciiChar, cell.Attributes);
            float* c = &out[((size_t)i * CONSOLE_COLUMNS + k) * 3];
            c[0] = (float)(rgb >> 16 & 255), c[1] = (float)(rgb >> 8 & 255), c[2] = (float)(rgb & 255);
        }
}

namespace {

// Corrections per frame: each makes up most of what is left.
constexpr int CORRECTIONS = 4;
// Keeps the correction's system away from singular (relative to its mean
// diagonal), where half cells and console cells nearly coincide and where
// there are fewer half cells than cells; it also damps each correction a little.
constexpr double DAMPING = 0.1;

}  // namespace

void ResampleAxis::Make(int units, const std::vector<double>& edges) {
    const int outputs = (int)edges.size() - 1;
    std::vector<double> a((size_t)units * outputs, 0.0);  // a[i * outputs + j]: unit i's share in output j
    begin.assign(1, 0), unit.clear(), share.clear(), weight.clear();
    for (int j = 0; j < outputs; j++) {
        const double x0 = edges[j], x1 = edges[j + 1];
        for (int i = (int)x0; i < units && i < x1; i++) {
            const double o = std::min<double>(i + 1, x1) - std::max<double>(i, x0);
            if (o <= 1e-12) continue;
            unit.push_back(i), share.push_back((float)o), weight.push_back((float)(o / (x1 - x0)));
            a[(size_t)i * outputs + j] = o;
        }
        begin.push_back((int)unit.size());
    }
    // The least change of the outputs that corrects the units' means by
    // e: G e with G = A^T (A A^T + d I)^-1 = (A^T A + d I)^-1 A^T, through
    // the smaller of the two Gram matrices.
    const bool moreOutputs = outputs >= units;
    const int n = moreOutputs ? units : outputs, m = moreOutputs ? outputs : units;
    auto at = [&](int p, int k) { return moreOutputs ? a[(size_t)p * outputs + k] : a[(size_t)k * outputs + p]; };
    std::vector<double> gram((size_t)n * n, 0.0);
    double trace = 0;
    for (int p = 0; p < n; p++)
        for (int q = 0; q <= p; q++) {
            double sum = 0;
            for (int k = 0; k < m; k++) sum += at(p, k) * at(q, k);
            gram[(size_t)p * n + q] = gram[(size_t)q * n + p] = sum;
        }
    for (int p = 0; p < n; p++) trace += gram[(size_t)p * n + p];
    for (int p = 0; p < n; p++) gram[(size_t)p * n + p] += DAMPING * trace / n;
    // Cholesky: gram = L L^T, L in the lower triangle.
    for (int p = 0; p < n; p++)
        for (int q = 0; q <= p; q++) {
            double sum = gram[(size_t)p * n + q];
            for (int k = 0; k < q; k++) sum -= gram[(size_t)p * n + k] * gram[(size_t)q * n + k];
            gram[(size_t)p * n + q] = p == q ? std::sqrt(sum) : sum / gram[(size_t)q * n + q];
        }
    // gram^-1 times each output's shares of the units (moreOutputs: that
    // output's gains over the units) or each unit's shares of the outputs
    // (that unit's gains over the outputs).
    std::vector<double> g((size_t)units * outputs), y(n);
    for (int k = 0; k < m; k++) {
        for (int p = 0; p < n; p++) {
            double sum = at(p, k);
            for (int q = 0; q < p; q++) sum -= gram[(size_t)p * n + q] * y[q];
            y[p] = sum / gram[(size_t)p * n + p];
        }
        for (int p = n - 1; p >= 0; p--) {
            double sum = y[p];
            for (int q = p + 1; q < n; q++) sum -= gram[(size_t)q * n + p] * y[q];
            y[p] = sum / gram[(size_t)p * n + p];
        }
        for (int p = 0; p < n; p++)
            g[moreOutputs ? (size_t)k * units + p : (size_t)p * units + k] = y[p];
    }
    gainBegin.assign(1, 0), gainUnit.clear(), gain.clear();
    for (int j = 0; j < outputs; j++) {
        for (int i = 0; i < units; i++)
            if (std::fabs(g[(size_t)j * units + i]) >= 1e-3) gainUnit.push_back(i), gain.push_back((float)g[(size_t)j * units + i]);
        gainBegin.push_back((int)gainUnit.size());
    }
}

const std::vector<uint32_t>& ResampledPicture(Resampler& r, const ConsoleModel& model, int width, int rows,
                                              double upperShare) {
    const int height = 2 * rows;
    constexpr int CELLS = CONSOLE_ROWS * CONSOLE_COLUMNS;
    if (r.width != width || r.height != height || r.upperShare != upperShare) {
        r.width = width, r.height = height, r.upperShare = upperShare;
        std::vector<double> edges;
        for (int x = 0; x <= width; x++) edges.push_back((double)x * CONSOLE_COLUMNS / width);
        r.across.Make(CONSOLE_COLUMNS, edges);
        edges.clear();
        const double step = (double)CONSOLE_ROWS / rows;
        for (int y = 0; y < rows; y++) edges.push_back(y * step), edges.push_back((y + upperShare) * step);
        edges.push_back(CONSOLE_ROWS);
        r.down.Make(CONSOLE_ROWS, edges);
        r.cells.resize((size_t)CELLS * 3);
        r.rowsWide.resize((size_t)CONSOLE_ROWS * width * 3);
        r.area.resize((size_t)height * width * 3);
        r.picture.resize(r.area.size());
        r.error.resize(r.cells.size());
        r.out.resize((size_t)width * height);
    }
    const ResampleAxis &across = r.across, &down = r.down;
    const size_t wide = (size_t)width * 3;  // floats in a row of half cells
    ConsoleCellColours(model, r.cells);
    // Console rows (80 a row) onto rows of width outputs, through the taps of across.
    auto acrossRows = [&](const std::vector<float>& from, const std::vector<int>& tapBegin,
                          const std::vector<int>& tapUnit, const std::vector<float>& tapValue) {
        for (int i = 0; i < CONSOLE_ROWS; i++) {
            const float* in = &from[(size_t)i * CONSOLE_COLUMNS * 3];
            float* o = &r.rowsWide[(size_t)i * wide];
            for (int x = 0; x < width; x++) {
                float sum[3] = {0, 0, 0};
                for (int t = tapBegin[x]; t < tapBegin[x + 1]; t++) {
                    const float* c = in + tapUnit[t] * 3;
                    const float w = tapValue[t];
                    sum[0] += w * c[0], sum[1] += w * c[1], sum[2] += w * c[2];
                }
                o[3 * x] = sum[0], o[3 * x + 1] = sum[1], o[3 * x + 2] = sum[2];
            }
        }
    };
    // Row h of the picture plus the rows of rowsWide through the taps of down.
    auto downRows = [&](float* picture, const std::vector<int>& tapBegin, const std::vector<int>& tapUnit,
                        const std::vector<float>& tapValue) {
        for (int h = 0; h < height; h++) {
            float* o = picture + (size_t)h * wide;
            for (int t = tapBegin[h]; t < tapBegin[h + 1]; t++) {
                const float* in = &r.rowsWide[(size_t)tapUnit[t] * wide];
                const float w = tapValue[t];
                for (size_t q = 0; q < wide; q++) o[q] += w * in[q];
            }
        }
    };
    // The area average.
    acrossRows(r.cells, across.begin, across.unit, across.weight);
    std::fill(r.area.begin(), r.area.end(), 0.0f);
    downRows(r.area.data(), down.begin, down.unit, down.weight);
    r.picture = r.area;
    for (int pass = 0; pass < CORRECTIONS; pass++) {
        // Each cell's mean over the half cells as they are now (down, then
        // across), and what it lacks.
        std::fill(r.rowsWide.begin(), r.rowsWide.end(), 0.0f);
        for (int h = 0; h < height; h++) {
            const float* in = &r.picture[(size_t)h * wide];
            for (int t = down.begin[h]; t < down.begin[h + 1]; t++) {
                float* o = &r.rowsWide[(size_t)down.unit[t] * wide];
                const float w = down.share[t];
                for (size_t q = 0; q < wide; q++) o[q] += w * in[q];
            }
        }
        r.error = r.cells;
        for (int i = 0; i < CONSOLE_ROWS; i++) {
            const float* in = &r.rowsWide[(size_t)i * wide];
            float* e = &r.error[(size_t)i * CONSOLE_COLUMNS * 3];
            for (int x = 0; x < width; x++)
                for (int t = across.begin[x]; t < across.begin[x + 1]; t++) {
                    float* c = e + across.unit[t] * 3;
                    const float w = across.share[t];
                    c[0] -= w * in[3 * x], c[1] -= w * in[3 * x + 1], c[2] -= w * in[3 * x + 2];
                }
        }
        float worst = 0;
        for (const float e : r.error) worst = std::max(worst, std::fabs(e));
        if (worst < 0.5f) break;  // within rounding
        // The least change that makes it up (across, then down), within the
        // tint limit and the colours' range.
        acrossRows(r.error, across.gainBegin, across.gainUnit, across.gain);
        downRows(r.picture.data(), down.gainBegin, down.gainUnit, down.gain);
        for (size_t q = 0; q < r.picture.size(); q += 3) {
            float* p = &r.picture[q];
            const float* a = &r.area[q];
            const float d[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
            const float moved = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            const float scale = moved > RESAMPLE_TINT_LIMIT * RESAMPLE_TINT_LIMIT ? RESAMPLE_TINT_LIMIT / std::sqrt(moved) : 1.0f;
            for (int c = 0; c < 3; c++) p[c] = std::min(255.0f, std::max(0.0f, a[c] + scale * d[c]));
        }
    }
    for (size_t q = 0; q < r.out.size(); q++) {
        uint32_t rgb = 0;
        for (int c = 0; c < 3; c++) rgb = rgb << 8 | (uint32_t)(r.picture[q * 3 + c] + 0.5f);  // 0-255: rounded
        r.out[q] = rgb;
    }
    return r.out;
}
