// web_sound.cpp - the soundtrack in the WebAssembly build: the browser
// decodes and plays it (Web Audio); the build's SoundLoadTrack and sound
// device both.
//
// Loading reads the MP3 whole (soundtrack_file.h) and takes its rate and
// exact length from the frame headers and the LAME tag (mp3_info.h); in a
// page the browser then decodes it (decodeAudioData, awaited through
// ASYNCIFY) at the track's own rate. If the decoded length is not the
// track's, the encoder's delay and padding were left in and are cut off
// here, so that sample 0 is the track's first real sample. Under node
// (headless runs) nothing is decoded: the positions come from a clock.
//
// The device is the page's AudioContext: one AudioBufferSourceNode plays
// from a position; the position is where it started plus the AudioContext's
// clock since then. A browser lets the context run only after a user
// gesture; until then the device is not ready, playback follows the wall
// clock, and the sound joins when the context runs (SoundDeviceJoins).
#include <emscripten.h>

#include "platform/file_problem.h"
#include "platform/sound/mp3_info.h"
#include "platform/sound/sound_internal.h"
#include "platform/sound/soundtrack_file.h"

// clang-format off
EM_JS(int, WebAudioAvailable, (), {
    return typeof VorpalineWeb !== 'undefined' && VorpalineWeb.audioAvailable() ? 1 : 0;
});
EM_ASYNC_JS(double, WebDecodeTrack, (int id, const uint8_t* bytes, int size, int rate, double length), {
    return await VorpalineWeb.decodeTrack(id, HEAPU8.slice(bytes, bytes + size), rate, length);
});
EM_JS(void, WebCutTrack, (int id, double leading, double length), {
    VorpalineWeb.cutTrack(id, leading, length);
});
EM_JS(void, WebForgetTrack, (int id), {
    VorpalineWeb.forgetTrack(id);
});
EM_JS(int, WebAudioRunning, (int id), {
    return VorpalineWeb.audioRunning(id) ? 1 : 0;
});
EM_JS(void, WebPlayFrom, (int id, double position), {
    VorpalineWeb.playFrom(id, position);
});
EM_JS(void, WebPause, (), {
    VorpalineWeb.pause();
});
EM_JS(double, WebPosition, (), {
    return VorpalineWeb.position();
});
// clang-format on

namespace {

SoundTrack* DeviceTrack = nullptr;  // the track the device plays

int TrackId(const SoundTrack* track) { return (int)(intptr_t)track; }

}  // namespace

// No decoder of ours: the browser keeps the decoded track.
void SoundReleaseDecoder(SoundTrack& track) {
    if (DeviceTrack == &track) SoundDeviceClose();
    WebForgetTrack(TrackId(&track));
}

std::unique_ptr<SoundTrack> SoundLoadTrack(const char* path) {
    // The bytes are only handed to the browser: they go once the track is loaded.
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    if (!ReadSoundtrackFile(path, bytes, size)) return nullptr;
    Mp3Info info;
    const char* problem = nullptr;
    if (!ReadMp3Info(bytes.get(), size, info, &problem)) {
        ReportFileProblem(path, problem);
        return nullptr;
    }
    if (!SoundTrackLengthAccepted(path, info.length)) return nullptr;
    auto track = std::make_unique<SoundTrack>();
    track->rate = info.rate;
    track->length = info.length;
    if (WebAudioAvailable()) {
        const int id = TrackId(track.get());
        const double decoded = WebDecodeTrack(id, bytes.get(), (int)size, info.rate, (double)info.length);
        if (decoded < 0) {
            ReportFileProblem(path, "cannot be decoded by the browser");
            return nullptr;
        }
        if ((int64_t)decoded != info.length)
            WebCutTrack(id, (double)Mp3LeadingSamples(info, (int64_t)decoded), (double)info.length);
    }
    track->decoded.store(track->length);
    return track;
}

// --- the device: the page's AudioContext ---

bool SoundDeviceDriverExists() { return true; }

void SoundDeviceStartOpening(SoundTrack* track) {
    SoundDeviceClose();
    DeviceTrack = track;
}

bool SoundDeviceReady() { return DeviceTrack && WebAudioRunning(TrackId(DeviceTrack)); }

// The context's clock keeps real time.
bool SoundDeviceKeepsTime() { return true; }

void SoundDevicePlayFrom(int64_t position) {
    if (DeviceTrack) WebPlayFrom(TrackId(DeviceTrack), (double)position);
}

void SoundDevicePause() { WebPause(); }

// The position comes from the context's clock itself: nothing queued to allow for.
int64_t SoundDeviceHeardPosition() { return (int64_t)WebPosition(); }

bool SoundDeviceAlive() { return SoundDeviceReady(); }

bool SoundDeviceJoins() { return SoundDeviceReady(); }

void SoundDeviceClose() {
    WebPause();
    DeviceTrack = nullptr;
}
