// soundtrack_file.h - reading the soundtrack's MP3 file whole, the one way
// every decoder gets its bytes (platform-internal).
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstddef>
#include <cstdint>
#include <memory>

// The largest soundtrack file accepted: 32 MB (the demo's own is 2.8 MB).
constexpr int64_t SOUND_MAX_FILE_BYTES = int64_t(32) << 20;

// Reads the file at `path` whole into `bytes`, `size` of them. It is opened
// without waiting (OpenRegularFile: a named pipe in its place cannot hold
// start-up) and refused before anything is read when it is empty or larger
// than SOUND_MAX_FILE_BYTES. False after reporting the problem with
// ReportFileProblem.
bool ReadSoundtrackFile(const char* path, std::unique_ptr<uint8_t[]>& bytes, size_t& size);
