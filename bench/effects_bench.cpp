// One frame of each of the tunnel, plasma, blob and fire cube effects.
//
// Uses the shipped palette when the source tree has one and otherwise a
// 216-colour cube; the brick texture and the fire ramp are written to
// temporary files so that the benchmark does not depend on the data folder.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "colour/palette.h"
#include "effects/blobs.h"
#include "effects/firecube.h"
#include "effects/plasma.h"
#include "effects/tunnel.h"
#include "support/data_files.h"
#include "support/files.h"

namespace {

bool LoadBenchPalette() {
    const std::string shipped = support::SourcePath("data/default.pal");
    if (support::FileExists(shipped) && LoadPaletteFile(shipped.c_str())) return true;
    std::vector<support::PaletteEntry> cube;
    for (int i = 0; i < 216; i++)
        cube.push_back({(uint8_t)i, 0, (uint8_t)(i / 36 * 51), (uint8_t)(i / 6 % 6 * 51), (uint8_t)(i % 6 * 51)});
    return LoadPaletteFile(support::WriteTempFile("cube.pal", support::PaletteFileBytes(cube)).c_str());
}

std::string WriteSprite(const char* name, int width, int height) {
    std::vector<int> cells;
    for (int i = 0; i < width * height; i++) cells.push_back((i * 7 + i / 64 * 3) % PaletteCount);
    return support::WriteTempFile(name, support::SpriteFileBytes(width, height, cells));
}

struct EffectsLoaded {
    bool ok = false;
    EffectsLoaded() {
        ok = LoadBenchPalette() && SetupTunnelFrom(WriteSprite("bricks.spr", 64, 64).c_str()) &&
             SetupFireCubeFrom(WriteSprite("fire.spr", 64, 1).c_str()) && SetupPlasma() && SetupBlobs();
    }
};

bool Loaded() {
    static EffectsLoaded loaded;
    return loaded.ok;
}

void BM_TunnelFrame(benchmark::State& state) {
    if (!Loaded()) return state.SkipWithError("set-up failed");
    for (auto _ : state) TunnelEffect(16);
}
BENCHMARK(BM_TunnelFrame);

void BM_PlasmaFrame(benchmark::State& state) {
    if (!Loaded()) return state.SkipWithError("set-up failed");
    for (auto _ : state) PlasmaEffect(16);
}
BENCHMARK(BM_PlasmaFrame);

void BM_BlobFrame(benchmark::State& state) {
    if (!Loaded()) return state.SkipWithError("set-up failed");
    for (auto _ : state) BlobEffect(16);
}
BENCHMARK(BM_BlobFrame);

// Every call runs a simulation step: the most a frame can cost.
void BM_FireCubeFrameWithStep(benchmark::State& state) {
    if (!Loaded()) return state.SkipWithError("set-up failed");
    for (auto _ : state) FireCubeEffect(18);
}
BENCHMARK(BM_FireCubeFrameWithStep);

void BM_FireCubePaintOnly(benchmark::State& state) {
    if (!Loaded()) return state.SkipWithError("set-up failed");
    for (int i = 0; i < 50; i++) FireCubeEffect(18);  // some flames to paint
    for (auto _ : state) FireCubeEffect(0);
}
BENCHMARK(BM_FireCubePaintOnly);

}  // namespace
