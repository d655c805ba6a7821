// One frame of each of the tunnel, plasma, blob and fire cube effects.
//
// Uses the shipped palette when the source tree has one and otherwise a
// 216-colour cube; the brick texture and the fire ramp are written to
// temporary files so that the benchmark does not depend on the data folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "colour/palette.h"
#include "effects/blobs.h"
#include "effects/firecube.h"
#include "effects/plasma.h"
#include "effects/tunnel.h"

namespace {

std::string TempPath(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / ("vorpaline_effects_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

void Word(FILE* f, int v) {
    fputc(v & 0xFF, f);
    fputc((v >> 8) & 0xFF, f);
}

bool LoadBenchPalette() {
    std::string shipped = std::string(VORPALINE_SOURCE_DIR) + "/data/default.pal";
    if (std::filesystem::exists(shipped) && LoadPaletteFile(shipped.c_str())) return true;
    std::string path = TempPath("cube.pal");
    FILE* f = fopen(path.c_str(), "wb");
    Word(f, 216);
    for (int i = 0; i < 216; i++) {
        const unsigned char e[5] = {(unsigned char)i, 0, (unsigned char)(i / 36 * 51), (unsigned char)(i / 6 % 6 * 51),
                                    (unsigned char)(i % 6 * 51)};
        fwrite(e, 1, 5, f);
    }
    fclose(f);
    return LoadPaletteFile(path.c_str());
}

std::string WriteSprite(const char* name, int width, int height) {
    std::string path = TempPath(name);
    FILE* f = fopen(path.c_str(), "wb");
    Word(f, width);
    Word(f, height);
    for (int i = 0; i < width * height; i++) Word(f, (i * 7 + i / 64 * 3) % PaletteCount);
    fclose(f);
    return path;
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
