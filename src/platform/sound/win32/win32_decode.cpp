// win32_decode.cpp - decodes the MP3 with Windows' own decoders (the Windows
// build's SoundLoadTrack).
//
// The file is read into memory (soundtrack_file.h) and its frames scanned
// (mp3_info.h), which gives the rate, the channels and the track's exact
// length before anything is decoded. Media Foundation decodes it gaplessly:
// its output starts with the track's first sample. Where Media Foundation is
// missing (the "N" editions of Windows) the ACM's MP3 codec decodes the
// audio frames, and the encoder's delay and padding, which it keeps, are cut
// off with the LAME tag's numbers, so that positions are the track's own
// samples either way. A mono track becomes stereo.
//
// Decoding runs in a thread of its own (which also owns every COM object);
// loading waits until the first few thousand samples are in, which proves
// that the file holds audio, and the thread decodes the rest far faster than
// it plays. Whatever is not decoded in the end is silence.
#include <windows.h>
#include <mmreg.h>
#include <msacm.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include "platform/sound/win32/win32_decode.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_problem.h"
#include "platform/sound/mp3_info.h"
#include "platform/sound/sound_internal.h"
#include "platform/sound/soundtrack_file.h"

struct SoundDecoder {
    Mp3Info frames;
    std::wstring path;      // for Media Foundation, which reads the file itself
    int64_t skip = 0;       // decoded samples still to drop before the track's first
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;   // the first samples are in, or decoding has ended
};

namespace {

std::atomic<bool> AcmOnly{false};

constexpr int64_t FIRST_SAMPLES = 4096;

// Takes decoded 16-bit samples (`channels` interleaved), drops what comes
// before the track's first sample, makes them stereo and publishes them.
// False once the track is full or decoding is to stop.
bool Deliver(SoundTrack* track, const int16_t* samples, int64_t count, int channels) {
    SoundDecoder* d = track->decoder;
    const int64_t dropped = std::min(d->skip, count);
    d->skip -= dropped;
    samples += dropped * channels;
    count -= dropped;
    int64_t done = track->decoded.load(std::memory_order_relaxed);
    const int64_t take = std::min(count, track->length - done);
    int16_t* out = track->pcm.get() + done * 2;
    for (int64_t i = 0; i < take; i++) {
        out[i * 2] = samples[i * channels];
        out[i * 2 + 1] = samples[i * channels + (channels == 2 ? 1 : 0)];
    }
    done += take;
    track->decoded.store(done, std::memory_order_release);
    if (done >= FIRST_SAMPLES && !d->started) {
        std::lock_guard<std::mutex> hold(d->lock);
        d->started = true;
        d->changed.notify_all();
    }
    return done < track->length && !track->cancel.load(std::memory_order_relaxed);
}

// --- Media Foundation ---

// Media Foundation is looked up when first needed rather than imported, so
// that the program still starts where it is missing.
struct MediaFoundation {
    HRESULT(WINAPI* startup)(ULONG, DWORD) = nullptr;
    HRESULT(WINAPI* shutdown)() = nullptr;
    HRESULT(WINAPI* createMediaType)(IMFMediaType**) = nullptr;
    HRESULT(WINAPI* createSourceReaderFromURL)(LPCWSTR, IMFAttributes*, IMFSourceReader**) = nullptr;
};

const MediaFoundation* FindMediaFoundation() {
    static const MediaFoundation found = [] {
        MediaFoundation mf;
        HMODULE platform = LoadLibraryA("mfplat.dll");
        HMODULE reader = LoadLibraryA("mfreadwrite.dll");
        if (!platform || !reader) return mf;
        mf.startup = (decltype(mf.startup))(void*)GetProcAddress(platform, "MFStartup");
        mf.shutdown = (decltype(mf.shutdown))(void*)GetProcAddress(platform, "MFShutdown");
        mf.createMediaType = (decltype(mf.createMediaType))(void*)GetProcAddress(platform, "MFCreateMediaType");
        mf.createSourceReaderFromURL =
            (decltype(mf.createSourceReaderFromURL))(void*)GetProcAddress(reader, "MFCreateSourceReaderFromURL");
        return mf;
    }();
    return found.startup && found.shutdown && found.createMediaType && found.createSourceReaderFromURL ? &found
                                                                                                          : nullptr;
}

template <class T>
void Release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// False when Media Foundation cannot decode the file at all (then the ACM
// tries); true once it has decoded what it could.
bool DecodeWithMediaFoundation(SoundTrack* track) {
    const MediaFoundation* mf = FindMediaFoundation();
    if (AcmOnly.load() || !mf) return false;
    const Mp3Info& frames = track->decoder->frames;
    if (FAILED(mf->startup(MF_VERSION, MFSTARTUP_LITE))) return false;
    IMFSourceReader* reader = nullptr;
    IMFMediaType* wanted = nullptr;
    IMFMediaType* given = nullptr;
    bool decoding = false;
    const DWORD stream = (DWORD)MF_SOURCE_READER_FIRST_AUDIO_STREAM;
    if (SUCCEEDED(mf->createSourceReaderFromURL(track->decoder->path.c_str(), nullptr, &reader)) &&
        SUCCEEDED(reader->SetStreamSelection((DWORD)MF_SOURCE_READER_ALL_STREAMS, FALSE)) &&
        SUCCEEDED(reader->SetStreamSelection(stream, TRUE)) && SUCCEEDED(mf->createMediaType(&wanted))) {
        wanted->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
        wanted->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
        wanted->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
        wanted->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, (UINT32)frames.channels);
        wanted->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, (UINT32)frames.rate);
        wanted->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, (UINT32)frames.channels * 2);
        wanted->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, (UINT32)(frames.rate * frames.channels * 2));
        UINT32 channels = 0, rate = 0, bits = 0;
        decoding = SUCCEEDED(reader->SetCurrentMediaType(stream, nullptr, wanted)) &&
                   SUCCEEDED(reader->GetCurrentMediaType(stream, &given)) &&
                   SUCCEEDED(given->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) &&
                   SUCCEEDED(given->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)) &&
                   SUCCEEDED(given->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits)) &&
                   (int)channels == frames.channels && (int)rate == frames.rate && bits == 16;
    }
    const int channels = frames.channels;
    bool anything = false;
    while (decoding) {
        DWORD flags = 0;
        IMFSample* sample = nullptr;
        if (FAILED(reader->ReadSample(stream, 0, nullptr, &flags, nullptr, &sample))) break;
        bool more = !(flags & (MF_SOURCE_READERF_ENDOFSTREAM | MF_SOURCE_READERF_ERROR));
        IMFMediaBuffer* buffer = nullptr;
        if (sample && SUCCEEDED(sample->ConvertToContiguousBuffer(&buffer))) {
            BYTE* data = nullptr;
            DWORD bytes = 0;
            if (SUCCEEDED(buffer->Lock(&data, nullptr, &bytes))) {
                const int64_t count = bytes / (2 * channels);
                if (count > 0) anything = true;
                if (!Deliver(track, (const int16_t*)data, count, channels)) more = false;
                buffer->Unlock();
            }
            Release(buffer);
        }
        Release(sample);
        if (!more) break;
    }
    Release(given);
    Release(wanted);
    Release(reader);
    mf->shutdown();
    return anything;
}

// --- ACM ---

// The ACM's MP3 codec keeps the encoder's delay and the decoder's own, and
// the padding at the end: the first delay + 529 samples are dropped and the
// track ends at its length.
bool DecodeWithAcm(SoundTrack* track) {
    const Mp3Info& frames = track->decoder->frames;
    MPEGLAYER3WAVEFORMAT mp3 = {};
    mp3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    mp3.wfx.nChannels = (WORD)frames.channels;
    mp3.wfx.nSamplesPerSec = (DWORD)frames.rate;
    mp3.wfx.nAvgBytesPerSec = (DWORD)(frames.bitrate * 1000 / 8);
    mp3.wfx.nBlockAlign = 1;
    mp3.wfx.wBitsPerSample = 0;
    mp3.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    mp3.wID = MPEGLAYER3_ID_MPEG;
    mp3.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
    mp3.nBlockSize = (WORD)(frames.samplesPerFrame / 8 * frames.bitrate * 1000 / frames.rate);
    mp3.nFramesPerBlock = 1;
    mp3.nCodecDelay = 0;
    WAVEFORMATEX pcm = {};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = (WORD)frames.channels;
    pcm.nSamplesPerSec = (DWORD)frames.rate;
    pcm.wBitsPerSample = 16;
    pcm.nBlockAlign = (WORD)(frames.channels * 2);
    pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
    HACMSTREAM stream = nullptr;
    if (acmStreamOpen(&stream, nullptr, &mp3.wfx, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != 0) return false;

    // Without a LAME tag nothing is known to cut, and nothing is.
    track->decoder->skip = frames.lameTag ? frames.encoderDelay + MP3_DECODER_DELAY : 0;
    const uint8_t* input = track->file.get() + frames.firstAudioByte;
    const size_t inputSize = frames.endOfAudio - frames.firstAudioByte;
    const DWORD chunk = 16384;
    std::vector<uint8_t> in(chunk);
    DWORD outSize = 0;
    acmStreamSize(stream, chunk, &outSize, ACM_STREAMSIZEF_SOURCE);
    std::vector<uint8_t> out(std::max<DWORD>(outSize, 65536));
    size_t offset = 0, held = 0;
    bool anything = false, more = true, first = true;
    while (more) {
        const size_t fresh = std::min<size_t>(chunk - held, inputSize - offset);
        memcpy(in.data() + held, input + offset, fresh);
        offset += fresh;
        held += fresh;
        const bool last = offset == inputSize;
        ACMSTREAMHEADER header = {};
        header.cbStruct = sizeof header;
        header.pbSrc = in.data();
        header.cbSrcLength = (DWORD)held;
        header.pbDst = out.data();
        header.cbDstLength = (DWORD)out.size();
        if (acmStreamPrepareHeader(stream, &header, 0) != 0) break;
        DWORD flags = ACM_STREAMCONVERTF_BLOCKALIGN;
        if (first) flags |= ACM_STREAMCONVERTF_START;
        if (last) flags = ACM_STREAMCONVERTF_END | (first ? ACM_STREAMCONVERTF_START : 0);
        first = false;
        const bool converted = acmStreamConvert(stream, &header, flags) == 0;
        acmStreamUnprepareHeader(stream, &header, 0);
        if (!converted) break;
        const int64_t count = header.cbDstLengthUsed / pcm.nBlockAlign;
        if (count > 0) anything = true;
        if (!Deliver(track, (const int16_t*)out.data(), count, frames.channels)) break;
        // What the codec did not take waits for the next round.
        const size_t used = std::min<size_t>(header.cbSrcLengthUsed, held);
        memmove(in.data(), in.data() + used, held - used);
        held -= used;
        more = !last || (held > 0 && used > 0);
        if (last && header.cbDstLengthUsed == 0) more = false;
    }
    acmStreamClose(stream, 0);
    return anything;
}

void DecodeTrack(SoundTrack* track) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (!DecodeWithMediaFoundation(track) && track->decoded.load() == 0) DecodeWithAcm(track);
    CoUninitialize();
    SoundDecoder* d = track->decoder;
    // A stream that ends early leaves silence behind it.
    if (!track->cancel.load(std::memory_order_relaxed) && track->decoded.load() > 0) SoundTrackEndWithSilence(*track);
    std::lock_guard<std::mutex> hold(d->lock);
    d->started = true;
    d->changed.notify_all();
}

}  // namespace

void SoundDecodeWithAcmOnly(bool acmOnly) { AcmOnly.store(acmOnly); }

void SoundReleaseDecoder(SoundTrack& track) {
    delete track.decoder;
    track.decoder = nullptr;
}

std::unique_ptr<SoundTrack> SoundLoadTrack(const char* path) {
    auto track = std::make_unique<SoundTrack>();
    if (!ReadSoundtrackFile(path, track->file, track->fileSize)) return nullptr;
    track->decoder = new SoundDecoder;
    SoundDecoder* d = track->decoder;
    const char* problem = nullptr;
    if (!ReadMp3Info(track->file.get(), track->fileSize, d->frames, &problem)) {
        ReportFileProblem(path, problem);
        return nullptr;
    }
    if (!SoundTrackMakePcm(*track, path, d->frames.rate, d->frames.length)) return nullptr;
    wchar_t full[MAX_PATH * 4];
    std::wstring wide(MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), (int)wide.size());
    const DWORD fullLength = GetFullPathNameW(wide.c_str(), sizeof full / sizeof full[0], full, nullptr);
    d->path = fullLength > 0 && fullLength < sizeof full / sizeof full[0] ? std::wstring(full) : wide.c_str();
    SoundTrack* decoding = track.get();
    track->decoderThread = std::thread([decoding] { DecodeTrack(decoding); });
    {
        std::unique_lock<std::mutex> hold(d->lock);
        d->changed.wait(hold, [d] { return d->started; });
    }
    if (track->decoded.load(std::memory_order_acquire) == 0) {
        ReportFileProblem(path, "cannot be decoded: neither Media Foundation nor the ACM has an MP3 decoder here");
        return nullptr;
    }
    return track;
}
