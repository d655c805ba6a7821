// waveout_device.cpp - plays the decoded track through waveOut (the Windows
// build's sound device).
//
// The device is opened in the background while the demo finishes starting
// up, at the track's own rate in 16-bit stereo. A feeder thread keeps four
// buffers of about 46 ms queued, each filled from `Cursor` on; past the
// track's end it feeds silence, so that the position runs on to the end.
// What is heard is the sample at which playback last started (`Base`) plus
// the samples the device reports played since (waveOutGetPosition), so the
// position is the count of track samples played, whatever is queued.
// Every device call and the shared state are under one lock.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sound/sound_internal.h"

namespace {

constexpr int BUFFER_COUNT = 4;
constexpr int BUFFER_FRAMES = 2048;

HWAVEOUT Device = nullptr;
HANDLE BufferDone = nullptr;  // signalled by the device when a buffer has played
WAVEHDR Headers[BUFFER_COUNT];
std::vector<int16_t> Buffers[BUFFER_COUNT];
SoundTrack* Track = nullptr;

std::mutex Lock;
int64_t Cursor = 0;     // next sample to queue
int64_t Base = 0;       // the sample at which playback last started
bool Paused = true;
bool Failed = false;    // the device refused a buffer: it has gone
std::atomic<bool> Quit{false};
std::thread Feeder;
std::thread Opener;

void FillAndQueue(WAVEHDR& header, std::vector<int16_t>& buffer) {
    SoundTrackCopyPcm(*Track, Cursor, buffer.data(), BUFFER_FRAMES);
    Cursor += BUFFER_FRAMES;
    header.dwFlags &= ~WHDR_DONE;
    if (waveOutWrite(Device, &header, sizeof header) != MMSYSERR_NOERROR) Failed = true;
}

// Queues every buffer the device is not holding. Called with the lock held.
void QueueFreeBuffers() {
    if (Paused || Failed) return;
    for (int i = 0; i < BUFFER_COUNT; i++)
        if (!(Headers[i].dwFlags & WHDR_INQUEUE)) FillAndQueue(Headers[i], Buffers[i]);
}

void Feed() {
    while (!Quit.load()) {
        WaitForSingleObject(BufferDone, 20);
        std::lock_guard<std::mutex> hold(Lock);
        QueueFreeBuffers();
    }
}

void OpenDevice(SoundTrack* track) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = (DWORD)track->rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = format.nSamplesPerSec * 4;
    BufferDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HWAVEOUT device = nullptr;
    if (!BufferDone || waveOutOpen(&device, WAVE_MAPPER, &format, (DWORD_PTR)BufferDone, 0, CALLBACK_EVENT) !=
                           MMSYSERR_NOERROR)
        return;
    for (int i = 0; i < BUFFER_COUNT; i++) {
        Buffers[i].assign(size_t(BUFFER_FRAMES) * 2, 0);
        Headers[i] = WAVEHDR{};
        Headers[i].lpData = (LPSTR)Buffers[i].data();
        Headers[i].dwBufferLength = BUFFER_FRAMES * 4;
        waveOutPrepareHeader(device, &Headers[i], sizeof Headers[i]);
    }
    Track = track;
    Device = device;
    Quit = false;
    Feeder = std::thread(Feed);
}

}  // namespace

bool SoundDeviceDriverExists() { return true; }

void SoundDeviceStartOpening(SoundTrack* track) {
    SoundDeviceClose();
    Opener = std::thread(OpenDevice, track);
}

bool SoundDeviceReady() {
    if (Opener.joinable()) Opener.join();
    return Device != nullptr;
}

bool SoundDeviceKeepsTime() { return true; }

void SoundDevicePlayFrom(int64_t position) {
    if (!Device) return;
    std::lock_guard<std::mutex> hold(Lock);
    waveOutReset(Device);  // returns every buffer and counts the position from 0 again
    Cursor = Base = position;
    Paused = false;
    QueueFreeBuffers();
    waveOutRestart(Device);
}

void SoundDevicePause() {
    if (!Device) return;
    std::lock_guard<std::mutex> hold(Lock);
    Paused = true;
    waveOutReset(Device);
}

int64_t SoundDeviceHeardPosition() {
    std::lock_guard<std::mutex> hold(Lock);
    MMTIME time = {};
    time.wType = TIME_SAMPLES;
    if (!Device || waveOutGetPosition(Device, &time, sizeof time) != MMSYSERR_NOERROR) return Base;
    const int64_t played = time.wType == TIME_SAMPLES ? time.u.sample : time.wType == TIME_BYTES ? time.u.cb / 4 : 0;
    return Base + played;
}

bool SoundDeviceAlive() {
    std::lock_guard<std::mutex> hold(Lock);
    return Device && !Failed;
}

// The device is ready before playback or never.
bool SoundDeviceJoins() { return false; }

void SoundDeviceClose() {
    if (Opener.joinable()) Opener.join();
    Quit = true;
    if (Feeder.joinable()) Feeder.join();
    if (Device) {
        waveOutReset(Device);
        for (int i = 0; i < BUFFER_COUNT; i++) waveOutUnprepareHeader(Device, &Headers[i], sizeof Headers[i]);
        waveOutClose(Device);
    }
    if (BufferDone) CloseHandle(BufferDone);
    Device = nullptr;
    BufferDone = nullptr;
    Track = nullptr;
    Paused = true;
    Failed = false;
    Cursor = Base = 0;
}
