// globe_bench.cpp - one GlobeEffect frame (clear, depth reset, every triangle
// projected, lit and rasterized), and the rasterizer alone on a large triangle.
//
// Uses data/sphere.msh and data/earth.spr when they are there; otherwise a
// generated sphere of 576 triangles (12 rings, 24 segments) and a generated
// 64 x 32 texture written to temporary files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "colour/palette.h"
#include "console/frame.h"
#include "globe/globe.h"
#include "support/data_files.h"
#include "support/files.h"
#include "support/globe_sphere.h"

namespace {

namespace fs = std::filesystem;

bool UseSourceTree() {
    std::error_code error;
    fs::current_path(VORPALINE_SOURCE_DIR, error);
    return !error && fs::exists("data/default.pal");
}

std::string GeneratedTexture() {
    std::vector<int> cells;
    for (int i = 0; i < 64 * 32; i++) cells.push_back((i * 7 + i / 64) % PaletteCount);
    return support::SpriteFileBytes(64, 32, cells);
}

// Sets the globe up from the data files, or from generated ones; the label
// says which.
bool SetupBenchGlobe(benchmark::State& state) {
    if (fs::exists("data/sphere.msh") && fs::exists("data/earth.spr")) {
        state.SetLabel("data/sphere.msh");
        return SetupGlobe();
    }
    state.SetLabel("generated sphere, 576 triangles");
    Mesh sphere = MakeSphereMesh(20, 12, 24);
    std::string mesh = support::WriteTempFile("sphere.msh", MeshFileText(sphere));
    free(sphere.vertices);
    std::string texture = support::WriteTempFile("texture.spr", GeneratedTexture());
    bool ok = SetupGlobeFrom(texture.c_str(), mesh.c_str());
    fs::remove(mesh);
    fs::remove(texture);
    return ok;
}

void BM_GlobeFrame(benchmark::State& state) {
    if (!UseSourceTree() || !LoadPalette()) return state.SkipWithError("no palette");
    if (!SetupBenchGlobe(state)) {
        ReleasePalette();
        return state.SkipWithError("globe set-up failed");
    }
    for (auto _ : state) {
        GlobeEffect(16);  // a 60 Hz frame's worth: the angles move as in the demo
        benchmark::DoNotOptimize(BackBuffer);
        benchmark::ClobberMemory();
    }
    ReleaseGlobe();
    ReleasePalette();
}
BENCHMARK(BM_GlobeFrame)->Unit(benchmark::kMicrosecond);

void BM_FullScreenTriangle(benchmark::State& state) {
    if (!UseSourceTree() || !LoadPalette()) return state.SkipWithError("no palette");
    PaletteIndex cells[4] = {1, 2, 3, 4};
    Sprite texture = {2, 2, cells};
    const ScreenVertex a = {-5, -3, 0.0, 0.0, 0.0, 0}, b = {90, 10, 1.0, 3.0, 0.5, 120},
                       c = {20, 60, 2.0, 1.0, 2.0, 255};
    for (auto _ : state) {
        for (double& d : DepthBuffer) d = 1e10;
        DrawTriangle(a, b, c, texture);
        benchmark::ClobberMemory();
    }
    ReleasePalette();
}
BENCHMARK(BM_FullScreenTriangle)->Unit(benchmark::kMicrosecond);

}  // namespace
