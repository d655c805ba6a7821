// start.cpp - starting and stopping the backend.
//
// PlatformStart picks the backend once from the bootstrap table
// (backends.h): the one the options name, or the first that runs here of
// those that may be chosen by themselves. It sets the sound clock's mode
// (the virtual clock's, when the backend started it) and makes sure
// PlatformStop runs however the program ends normally.
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/backend.h"
#include "platform/core/virtual_clock.h"
#include "platform/sound/sound_clock.h"
#include "platform/start/backends.h"

namespace {

bool ExitHookInstalled = false;

void StopAtExit() { PlatformStop(); }

// How a user asks for a backend, for the message when this build has none.
const char* RequestOf(BackendKind kind) {
    switch (kind) {
        case BackendKind::PlainText: return "--plain";
        case BackendKind::Window: return "--window";
        case BackendKind::Headless: return "headless rendering";
        case BackendKind::Web: return "the web page";
        case BackendKind::Console: return "the Windows console";
        default: return "the terminal";
    }
}

const BackendBootstrap* ChooseBackend(const PlatformOptions& options) {
    for (size_t i = 0; i < BACKEND_COUNT; i++) {
        const BackendBootstrap* entry = BACKENDS[i];
        if (options.backend == BackendKind::Automatic ? entry->automatic && entry->automatic(options)
                                                      : entry->kind == options.backend)
            return entry;
    }
    return nullptr;
}

}  // namespace

PlatformOffer PlatformOffers() {
    PlatformOffer offer;
    for (size_t i = 0; i < BACKEND_COUNT; i++) {
        offer.terminal |= BACKENDS[i]->kind == BackendKind::Terminal;
        offer.plainText |= BACKENDS[i]->kind == BackendKind::PlainText;
        offer.window |= BACKENDS[i]->kind == BackendKind::Window;
    }
    offer.video = PlatformMakesVideos();
    return offer;
}

bool PlatformStart(const PlatformOptions& options) {
    if (ActiveBackend) return true;
    const BackendBootstrap* entry = ChooseBackend(options);
    if (!entry) {
        fprintf(stderr, "vorpaline: %s is not available in this build\n", RequestOf(options.backend));
        return false;
    }
    VirtualClockStop();
    SoundSetClockMode(options.mute ? SoundClockMode::WallClock : SoundClockMode::Device);
    const PlatformBackend* backend = entry->start(options);
    if (!backend) return false;
    if (VirtualClockRunning()) {
        SoundSetClockMode(SoundClockMode::Virtual);
        SoundSetVirtualTimeSource(VirtualClockMilliseconds);
    }
    ActiveBackend = backend;
    if (!ExitHookInstalled) {
        atexit(StopAtExit);
        ExitHookInstalled = true;
    }
    return true;
}

void PlatformStop() {
    const PlatformBackend* backend = ActiveBackend;
    ActiveBackend = nullptr;
    if (backend && backend->stop) backend->stop();
}

void PlatformNoteIteration(int32_t musicPosition, int32_t elapsed, int32_t scene) {
    if (ActiveBackend && ActiveBackend->noteIteration) ActiveBackend->noteIteration(musicPosition, elapsed, scene);
}
