// backend_headless.cpp - the headless backend (virtual clock, recorded frames).
//
// Not part of this build yet: starting it reports so and fails. Its
// replacement implements StartHeadlessBackend from backend.h.
#include <cstdio>

#include "platform/backend.h"

const PlatformBackend* StartHeadlessBackend(const PlatformOptions&) {
    fputs("vorpaline: headless rendering is not available in this build\n", stderr);
    return nullptr;
}
