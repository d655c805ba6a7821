// mp3_fuzz.cpp - the soundtrack's load path on any bytes: read, open, scan,
// decode to the end (the background decoder runs its course).
#include <chrono>
#include <thread>

#include "fuzz_support.h"
#include "platform/sound/sound_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<SoundTrack> track = SoundLoadTrack(fuzz::AsFile(data, size));
    if (!track) return 0;
    if (track->rate <= 0 || track->length <= 0) abort();
    while (track->decoded.load() < track->length) std::this_thread::sleep_for(std::chrono::microseconds(50));
    track->decoderThread.join();
    // The whole PCM is readable.
    int64_t sum = 0;
    for (int64_t i = 0; i < track->length * 2; i += 997) sum += track->pcm[i];
    (void)sum;
    return 0;
}
