// pending_file.h - output files that appear under their name only when complete.
//
// CreatePendingFile makes a temporary file beside the destination (same
// directory, so the final rename is atomic) and so also proves the
// destination writable before any work is done. CommitPendingFile renames it
// to the destination; DiscardPendingFile removes it. A failed or abandoned
// run thus never leaves a half-written file under the requested name.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstdio>
#include <string>

struct PendingFile {
    std::string path;       // the destination
    std::string temporary;  // where the content is written meanwhile; empty once committed or discarded
};

// Creates the temporary file (empty, mode as for a new file). On failure
// returns false with a message naming the destination.
bool CreatePendingFile(const std::string& path, PendingFile& file, std::string& error);

bool CommitPendingFile(PendingFile& file, std::string& error);
void DiscardPendingFile(PendingFile& file);

// Opens the pending file's temporary for writing raw bytes, truncated.
FILE* OpenPendingFile(const PendingFile& file);

// Writes bytes into the pending file's temporary, replacing its content.
bool WritePendingFile(const PendingFile& file, const void* data, size_t length, std::string& error);
