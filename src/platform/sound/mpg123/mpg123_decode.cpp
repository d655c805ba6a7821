// mpg123_decode.cpp - decodes the MP3 to 16-bit stereo PCM with libmpg123
// (the Linux build's SoundLoadTrack).
//
// The file is read into memory at load (soundtrack_file.h) and libmpg123
// decodes from that buffer (gapless, so sample 0 is the track's first real
// sample and the length is the encoder's own). Loading decodes only the
// first few thousand samples, which proves that the file holds audio; a
// background thread decodes the rest, several hundred times faster than it
// plays. A truncated file that still decodes in part loads as the part that
// decodes.
#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/file_problem.h"
#include "platform/sound/sound_internal.h"
#include "platform/sound/soundtrack_file.h"

struct SoundDecoder {
    mpg123_handle* handle = nullptr;
};

namespace {

// libmpg123 reads the file's bytes through these.
ssize_t ReadFromMemory(void* handle, void* buffer, size_t bytes) {
    SoundTrack* track = (SoundTrack*)handle;
    size_t left = track->fileSize - track->readPosition;
    size_t count = std::min(bytes, left);
    memcpy(buffer, track->file.get() + track->readPosition, count);
    track->readPosition += count;
    return (ssize_t)count;
}

off_t SeekInMemory(void* handle, off_t offset, int whence) {
    SoundTrack* track = (SoundTrack*)handle;
    off_t origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (off_t)track->readPosition : (off_t)track->fileSize;
    if (offset > (off_t)track->fileSize || offset < -(off_t)track->fileSize) return -1;
    off_t target = origin + offset;
    if (target < 0 || target > (off_t)track->fileSize) return -1;
    track->readPosition = (size_t)target;
    return target;
}

// Whether the bytes begin the way an MP3 does: an ID3v2 tag or a frame sync.
bool LooksLikeMp3(const SoundTrack& track) {
    const uint8_t* b = track.file.get();
    if (track.fileSize >= 3 && memcmp(b, "ID3", 3) == 0) return true;
    return track.fileSize >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;
}

const char* NoAudioProblem(const SoundTrack& track) {
    return LooksLikeMp3(track) ? "is truncated or damaged: not one MP3 audio frame decodes"
                               : "is not an MP3 file (no MPEG audio frame found)";
}

// Decodes up to `frames` more samples into the PCM; false when the stream
// has ended or failed (the samples decoded so far are published either way).
bool DecodeMore(SoundTrack* track, int64_t frames) {
    int64_t done = track->decoded.load(std::memory_order_relaxed);
    int64_t goal = std::min(track->length, done + frames);
    int idleReads = 0;
    while (done < goal && !track->cancel.load(std::memory_order_relaxed)) {
        size_t bytes = 0;
        int result = mpg123_read(track->decoder->handle, track->pcm.get() + done * 2, size_t(goal - done) * 4, &bytes);
        if (bytes % 4 != 0) return false;  // 16-bit stereo always comes in whole frames
        done += int64_t(bytes / 4);
        track->decoded.store(done, std::memory_order_release);
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) return false;
        idleReads = bytes == 0 ? idleReads + 1 : 0;
        if (idleReads > 64) return false;
    }
    return done < track->length && !track->cancel.load(std::memory_order_relaxed);
}

void DecodeRest(SoundTrack* track) {
    while (DecodeMore(track, 16384)) {
    }
    // A stream that ends early leaves silence behind it.
    if (!track->cancel.load(std::memory_order_relaxed)) SoundTrackEndWithSilence(*track);
}

}  // namespace

void SoundReleaseDecoder(SoundTrack& track) {
    if (!track.decoder) return;
    if (track.decoder->handle) mpg123_delete(track.decoder->handle);
    delete track.decoder;
    track.decoder = nullptr;
}

std::unique_ptr<SoundTrack> SoundLoadTrack(const char* path) {
    static std::once_flag libraryStarted;
    std::call_once(libraryStarted, [] { mpg123_init(); });

    auto track = std::make_unique<SoundTrack>();
    if (!ReadSoundtrackFile(path, track->file, track->fileSize)) return nullptr;

    int error = MPG123_OK;
    track->decoder = new SoundDecoder;
    track->decoder->handle = mpg123_new(nullptr, &error);
    if (!track->decoder->handle) {
        ReportFileProblem(path, "cannot be decoded: the MP3 decoder did not start");
        return nullptr;
    }
    mpg123_handle* decoder = track->decoder->handle;
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_STEREO, 0);
    // 16-bit stereo at whatever rate the stream has: no resampling.
    mpg123_format_none(decoder);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; i++) mpg123_format(decoder, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);

    if (mpg123_replace_reader_handle(decoder, ReadFromMemory, SeekInMemory, nullptr) != MPG123_OK ||
        mpg123_open_handle(decoder, track.get()) != MPG123_OK) {
        ReportFileProblem(path, "cannot be decoded: the MP3 decoder did not open it");
        return nullptr;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK) {
        ReportFileProblem(path, NoAudioProblem(*track));
        return nullptr;
    }
    if (channels != 2 || encoding != MPG123_ENC_SIGNED_16 || rate <= 0) {
        ReportFileProblem(path, "has an audio format the decoder cannot give as 16-bit stereo");
        return nullptr;
    }
    // Scanning the frame headers (well under a millisecond for minutes of
    // audio) gives the exact length even without a LAME/Xing tag, and the
    // length of what is there when the file is cut short.
    mpg123_scan(decoder);
    off_t length = mpg123_length(decoder);
    if (length <= 0) {
        ReportFileProblem(path, NoAudioProblem(*track));
        return nullptr;
    }
    if (!SoundTrackMakePcm(*track, path, (int)rate, (int64_t)length)) return nullptr;

    // The first frames decode here: a file that yields none is refused.
    DecodeMore(track.get(), 4096);
    if (track->decoded.load(std::memory_order_relaxed) == 0) {
        ReportFileProblem(path, NoAudioProblem(*track));
        return nullptr;
    }
    SoundTrack* decoding = track.get();
    track->decoderThread = std::thread([decoding] { DecodeRest(decoding); });
    return track;
}
