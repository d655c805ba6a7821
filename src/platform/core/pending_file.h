// pending_file.h - output files that appear under their name only when complete.
//
// CreatePendingFile makes a temporary file beside the destination (same
// directory, so the final rename is atomic) and so also proves the
// destination writable before any work is done. CommitPendingFile renames it
// to the destination; DiscardPendingFile removes it. A failed or abandoned
// run thus never leaves a half-written file under the requested name.
//
// What the destination is decides how it is written:
//   - a regular file, or nothing yet: replaced atomically, as above;
//   - a symbolic link: followed (to its end, even a dangling one), and the
//     temporary made beside the file it names, so the link stays a link;
//   - anything else that exists (a named pipe, a character device, standard
//     output as /dev/stdout): written in place, without a temporary, since
//     renaming over it would replace the device itself.
//
// The temporaries that exist are also kept where a signal handler can reach
// them: RemovePendingTemporaries deletes them, and is async-signal-safe.
//
// headless/pending_file.cpp keeps, commits, discards and writes them; making
// the temporary and replacing the destination are each system's:
// posix/pending_file.cpp follows links and tells devices by stat,
// win32/pending_file.cpp follows no links and replaces with MoveFileEx.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstdio>
#include <string>

struct PendingTemporary;

struct PendingFile {
    std::string path;         // the destination as the user named it (for messages)
    std::string target;       // the file really written: path with its links followed
    std::string temporary;    // where the content is written meanwhile; empty once committed or discarded
    bool inPlace = false;     // target is written directly (a pipe or a device)
    std::string identity;     // the same for two PendingFiles that end up in one file
    PendingTemporary* registration = nullptr;  // the temporary, as the signal handler sees it
};

// Creates the temporary file (empty, mode as for a new file), or for an
// in-place target checks nothing more. On failure returns false with a
// message naming the destination.
bool CreatePendingFile(const std::string& path, PendingFile& file, std::string& error);

// The name to write the content to: the temporary, or the target itself.
const std::string& PendingWritePath(const PendingFile& file);

bool CommitPendingFile(PendingFile& file, std::string& error);
void DiscardPendingFile(PendingFile& file);

// Opens PendingWritePath for writing raw bytes, truncated, not inherited by
// programs the run starts (ffmpeg).
FILE* OpenPendingFile(const PendingFile& file);

// Writes bytes into the pending file, replacing its content.
bool WritePendingFile(const PendingFile& file, const void* data, size_t length, std::string& error);

// Removes every temporary that has not been committed or discarded.
// Async-signal-safe: for a handler of a terminating signal.
void RemovePendingTemporaries();

// ---- what each system provides ----

// Keeps file's temporary where RemovePendingTemporaries finds it.
void RegisterPendingTemporary(PendingFile& file);

// Renames from to to, replacing a file of that name; false with errno's word
// for why when it cannot.
bool ReplaceWithFile(const char* from, const char* to, int& error);

// "cannot WHAT PATH: REASON".
std::string PendingFileProblem(const std::string& path, const char* what, int error);
