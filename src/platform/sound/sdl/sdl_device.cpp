// sdl_device.cpp - plays the decoded track through an SDL2 audio device (the
// Linux build's sound device).
//
// The device is opened in a background thread while the demo finishes
// starting up (SDL's audio start tries PulseAudio, PipeWire and ALSA in turn,
// which can take tens of milliseconds), paused, at the track's own rate in
// 16-bit stereo; SDL converts if the hardware wants something else.
//
// The audio callback copies PCM from `Cursor` on and, before it does,
// publishes {base = Cursor, time = now} under a sequence lock, so that the
// demo's thread can tell where playback is without taking a lock. The demo's
// thread moves `Cursor` only with the device locked, which keeps the
// callback out.
#include <SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/file_problem.h"
#include "platform/sound/sound_clock.h"
#include "platform/sound/sound_internal.h"

namespace {

SDL_AudioDeviceID Device = 0;
bool AudioStarted = false;    // SDL's audio subsystem was started by us
int64_t BufferFrames = 0;
int Rate = 0;                 // the device plays at the track's rate
bool KeepsTime = false;       // the driver plays in real time
int64_t Cursor = 0;           // next sample the callback hands over; guarded by the device lock

// The callback's last hand-over, under a sequence lock (odd while written).
std::atomic<uint32_t> Sequence{0};
std::atomic<int64_t> HandOverBase{0};
std::atomic<int64_t> HandOverTime{0};

// The opening thread and its outcome. It is an SDL thread, so that SDL frees
// what it keeps for the thread (its error text) when the thread ends. A
// sound server can accept the connection and never answer, which holds the
// opening for many seconds: closing then does not wait, but abandons the
// opening, and the thread closes whatever it opened when it finally ends.
SDL_Thread* Opener = nullptr;
std::mutex OpenLock;
std::condition_variable OpenDone;
bool Opening = false;     // the opener runs (guarded by OpenLock)
bool Abandoned = false;   // nobody waits for it any more (guarded by OpenLock)

// Closing waits at most CLOSE_PATIENCE for SDL: a sound server that has
// stopped answering holds SDL's close for as long as it hangs. The closing
// is then left to a thread of its own and to the process's exit; from the
// moment closing starts the callback no longer reads the track, and no new
// opening starts beside a close still inside SDL.
const std::chrono::milliseconds CLOSE_PATIENCE(300);
bool Silenced = false;  // guarded by the device lock
struct Closing {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
};
std::shared_ptr<Closing> LastClosing;  // the last close, finished or still inside SDL

// What the opener needs, copied: the track may be gone before it is done.
struct OpenRequest {
    int rate;
    SoundTrack* track;  // only for the callback, which never runs while the device is paused
};

void Publish(int64_t base, int64_t time) {
    uint32_t s = Sequence.load(std::memory_order_relaxed);
    Sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    HandOverBase.store(base, std::memory_order_relaxed);
    HandOverTime.store(time, std::memory_order_relaxed);
    Sequence.store(s + 2, std::memory_order_release);
}

void FillAudio(void* userData, Uint8* stream, int bytes) {
    const SoundTrack* track = (const SoundTrack*)userData;
    const int64_t frames = bytes / 4;  // 16-bit stereo: whole frames always
    if (Silenced) {  // being closed: the track may be gone
        memset(stream, 0, (size_t)bytes);
        return;
    }
    Publish(Cursor, SoundNow());
    // The decoder runs far ahead of playback, so the silence the copy gives
    // for what is not decoded is for the end of the track.
    SoundTrackCopyPcm(*track, Cursor, (int16_t*)stream, frames);
    // Past the end the cursor runs on through silence, so that the clock
    // carries the position on to the end.
    Cursor += frames;
}

// ALSA writes its complaints (no card, unknown PCM) straight to standard
// error, over whatever the terminal shows. SDL loads libasound itself; when
// it has, its error handler is replaced by one that says nothing.
void QuietAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || strcmp(driver, "alsa") != 0) return;
    void* library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!library) return;
    typedef void (*Handler)(const char*, int, const char*, int, const char*, ...);
    typedef int (*SetHandler)(Handler);
    if (SetHandler set = (SetHandler)dlsym(library, "snd_lib_error_set_handler")) set(QuietAlsaHandler);
    dlclose(library);
}

int OpenDevice(void* data) {
    const OpenRequest request = *(OpenRequest*)data;
    delete (OpenRequest*)data;
    bool started = false;
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec got{};
    bool keepsTime = false;
    // The program's own INT and TERM handlers (or none) act, never SDL's,
    // which would only queue a quit event that nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        started = true;
        QuietAlsa();
        SDL_AudioSpec want{};
        want.freq = request.rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = request.rate >= 32000 ? 1024 : 512;  // about 23 ms
        want.callback = FillAudio;
        want.userdata = request.track;
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        const char* driver = SDL_GetCurrentAudioDriver();
        keepsTime = driver && strcmp(driver, "disk") != 0 && strcmp(driver, "dummy") != 0;
    }
    std::lock_guard<std::mutex> hold(OpenLock);
    if (Abandoned) {
        // Closed meanwhile: undo everything; the device never played.
        if (device) SDL_CloseAudioDevice(device);
        if (started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
        AudioStarted = started;
        Device = device;
        if (device) {
            BufferFrames = got.samples;
            Rate = request.rate;
            KeepsTime = keepsTime;
        }
    }
    Opening = false;
    OpenDone.notify_all();
    return 0;
}

// Joins a finished opener; abandons one that is still at it.
void EndOpener() {
    if (!Opener) return;
    bool running;
    {
        std::lock_guard<std::mutex> hold(OpenLock);
        running = Opening;
        if (running) Abandoned = true;
    }
    if (running)
        SDL_DetachThread(Opener);
    else
        SDL_WaitThread(Opener, nullptr);
    Opener = nullptr;
}

}  // namespace

bool SoundDeviceDriverExists() {
    // SDL takes one name or a comma-separated list; its drivers are known
    // without starting its audio.
    const char* wanted = getenv("SDL_AUDIODRIVER");
    if (!wanted || !*wanted) return true;
    const char* name = wanted;
    while (*name) {
        size_t length = strcspn(name, ",");
        for (int i = 0; i < SDL_GetNumAudioDrivers(); i++) {
            const char* driver = SDL_GetAudioDriver(i);
            if (driver && strlen(driver) == length && strncasecmp(driver, name, length) == 0) return true;
        }
        name += length;
        if (*name == ',') name++;
    }
    const std::string setting = std::string("SDL_AUDIODRIVER=") + wanted;
    ReportFileProblem(setting.c_str(), "no such sound system here; playing without sound");
    return false;
}

void SoundDeviceStartOpening(SoundTrack* track) {
    SoundDeviceClose();
    if (LastClosing) {
        // A close still inside SDL: no opening beside it (the wall clock keeps time).
        std::lock_guard<std::mutex> hold(LastClosing->lock);
        if (!LastClosing->finished) return;
    }
    {
        // An abandoned opening still inside SDL: no second one beside it
        // (the wall clock keeps time instead).
        std::lock_guard<std::mutex> hold(OpenLock);
        if (Opening) return;
        Opening = true;
        Abandoned = false;
    }
    Silenced = false;
    OpenRequest* request = new OpenRequest{track->rate, track};
    Opener = SDL_CreateThread(OpenDevice, "sound device", request);
    if (!Opener) {
        delete request;
        std::lock_guard<std::mutex> hold(OpenLock);
        Opening = false;
    }
}

bool SoundDeviceReady() {
    if (!Opener) return Device != 0;
    {
        // A sound server that does not answer in seconds is as good as none.
        std::unique_lock<std::mutex> hold(OpenLock);
        if (!OpenDone.wait_for(hold, std::chrono::seconds(3), [] { return !Opening; })) return false;
    }
    EndOpener();
    return Device != 0;
}

bool SoundDeviceKeepsTime() { return KeepsTime; }

void SoundDevicePlayFrom(int64_t position) {
    if (!Device) return;
    SDL_LockAudioDevice(Device);
    Cursor = position;
    Publish(position, SoundNow());
    SDL_UnlockAudioDevice(Device);
    SDL_PauseAudioDevice(Device, 0);
}

void SoundDevicePause() {
    if (Device) SDL_PauseAudioDevice(Device, 1);
}

// What the callback last handed over, less the one buffer queued ahead of
// it, plus the time since.
int64_t SoundDeviceHeardPosition() {
    uint32_t before, after;
    int64_t base, time;
    do {
        before = Sequence.load(std::memory_order_acquire);
        base = HandOverBase.load(std::memory_order_relaxed);
        time = HandOverTime.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        after = Sequence.load(std::memory_order_relaxed);
    } while ((before & 1) || before != after);
    return SoundDeviceClockPosition(base, BufferFrames, SoundNow() - time, Rate);
}

bool SoundDeviceAlive() { return Device && SDL_GetAudioDeviceStatus(Device) == SDL_AUDIO_PLAYING; }

bool SoundDeviceJoins() { return false; }

void SoundDeviceClose() {
    EndOpener();
    if (Device || AudioStarted) {
        if (Device) {
            SDL_LockAudioDevice(Device);  // waits only for a callback under way, which never waits
            Silenced = true;
            SDL_UnlockAudioDevice(Device);
        }
        auto closing = std::make_shared<Closing>();
        LastClosing = closing;
        const SDL_AudioDeviceID device = Device;
        const bool started = AudioStarted;
        std::thread([closing, device, started] {
            if (device) SDL_CloseAudioDevice(device);
            if (started) {
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
                // Nothing else in the program uses SDL: let it free what it keeps.
                if (SDL_WasInit(0) == 0) SDL_Quit();
            }
            std::lock_guard<std::mutex> hold(closing->lock);
            closing->finished = true;
            closing->done.notify_all();
        }).detach();
        std::unique_lock<std::mutex> hold(closing->lock);
        closing->done.wait_for(hold, CLOSE_PATIENCE, [&] { return closing->finished; });
    }
    Device = 0;
    AudioStarted = false;
    BufferFrames = 0;
    KeepsTime = false;
}
