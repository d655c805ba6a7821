// texture_fuzz.cpp - the tunnel, fire cube and globe set-ups with any bytes
// as their texture (the first byte picks which), then a few frames.
#include "effects/firecube.h"
#include "effects/tunnel.h"
#include "fuzz_support.h"
#include "globe/globe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::LoadShippedPalette();
    if (size < 1) return 0;
    const int which = data[0] % 3;
    const char* texture = fuzz::AsFile(data + 1, size - 1);
    switch (which) {
        case 0:
            if (SetupTunnelFrom(texture)) {
                TunnelEffect(0);
                TunnelEffect(1000);
            }
            ReleaseTunnel();
            break;
        case 1:
            if (SetupFireCubeFrom(texture)) {
                FireCubeEffect(0);
                FireCubeEffect(40);
            }
            ReleaseFireCube();
            break;
        default:
            if (SetupGlobeFrom(texture, VORPALINE_SOURCE_DIR "/data/sphere.msh")) {
                GlobeEffect(0);
                GlobeEffect(40);
            }
            ReleaseGlobe();
            break;
    }
    return 0;
}
