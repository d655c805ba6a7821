// mesh_fuzz.cpp - the mesh loader on any text, then the globe set up with it
// and two frames drawn.
#include "fuzz_support.h"
#include "globe/globe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::LoadShippedPalette();
    if (SetupGlobeFrom(VORPALINE_SOURCE_DIR "/data/earth.spr", fuzz::AsFile(data, size))) {
        GlobeEffect(0);
        GlobeEffect(40);
    }
    ReleaseGlobe();
    return 0;
}
