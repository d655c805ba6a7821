// One frame of each scene's composition, without a terminal: every effect,
// filter, mosaic and transition the scene runs, and the block write to the
// console model (the plain-text backend shows nothing).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "assets/sprite.h"
#include "colour/palette.h"
#include "console/frame.h"
#include "driver/timeline.h"
#include "effects/blobs.h"
#include "effects/firecube.h"
#include "effects/plasma.h"
#include "effects/tunnel.h"
#include "globe/globe.h"
#include "platform/platform.h"

namespace {

bool LoadScenes() {
    static int loaded = -1;
    if (loaded >= 0) return loaded == 1;
    std::error_code error;
    std::filesystem::current_path(VORPALINE_SOURCE_DIR, error);
    PlatformOptions options;
    options.backend = BackendKind::PlainText;
    options.mute = true;
    PlatformStart(options);
    loaded = !error && SetupConsoleGraphics() && LoadPalette() && SetupTunnel() && SetupFireCube() && SetupGlobe() && SetupPlasma() &&
             SetupBlobs() && LoadSprite("data/title.spr", TitleSprite) && LoadSprite("data/end.spr", EndSprite);
    return loaded == 1;
}

// Draws scene state.range(0) at state.range(1) / 256 of its way, 20 ms a frame.
void BM_SceneFrame(benchmark::State& state) {
    if (!LoadScenes()) return state.SkipWithError("the data files do not load");
    int scene = (int)state.range(0);
    SceneIndex = scene;
    int32_t start = CUE_TABLE[scene], end = scene < END_SCENE ? CUE_TABLE[scene + 1] : start;
    MusicPosition = start + (int32_t)((int64_t)(end - start) * state.range(1) / 256);
    for (auto _ : state) DrawScene(scene, 20);
}

void SceneArguments(benchmark::internal::Benchmark* b) {
    for (int scene = 0; scene <= END_SCENE; scene++) {
        b->Args({scene, 128});
        // Scenes whose sequence changes along the way: one frame of each branch.
        if (scene == 1 || scene == 3 || scene == 6 || scene == 9) b->Args({scene, 8});
        if (scene == 1) b->Args({scene, 240});
        if (scene == 9 || scene == 10) b->Args({scene, 250});
    }
}
BENCHMARK(BM_SceneFrame)->Apply(SceneArguments)->ArgNames({"scene", "progress"})->Unit(benchmark::kMicrosecond);

}  // namespace
