// output_file.h - files the program writes, which appear under their name
// only when complete (platform-internal).
//
// Every output is written under a temporary beside its destination (in the
// same directory, so that giving it its name is one atomic rename) and then
// published in one of two ways:
//   - replacing (OutputFile: the headless backend's trace, pictures and
//     video): the temporary is made when the run starts, which proves the
//     destination writable before any work is done, and replaces the
//     destination at the end. What the destination is decides how:
//       - a regular file, or nothing yet: replaced atomically, as above;
//       - a symbolic link: followed (to its end, even a dangling one), and
//         the temporary made beside the file it names, so the link stays a
//         link (POSIX systems; Windows follows none);
//       - anything else that exists (a named pipe, a character device,
//         standard output as /dev/stdout, NUL): written in place, without a
//         temporary, since renaming over it would replace the device itself.
//   - never replacing (files.h's NewFile: screenshots): the temporary, made
//     never through a link, is given its name or, when that is taken, the
//     first free "NAME-2.EXT", "NAME-3.EXT"...
// A failed or abandoned output thus never leaves a half-written file under
// any name, and its temporary is removed. The temporaries that exist are also
// kept where a signal handler can reach them: RemoveOutputTemporaries
// deletes them, and is async-signal-safe.
//
// core/output_file.cpp names, keeps, publishes and discards them; what
// touches the file system is each system's, declared at the end
// (posix/output_file.cpp, win32/output_file.cpp).
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstdio>
#include <string>

struct OutputFile {
    std::string path;       // the destination as the user named it (for messages)
    std::string target;     // the file really written: path with its links followed
    std::string temporary;  // where the content is written meanwhile; empty once published or discarded
    bool inPlace = false;   // target is written directly (a pipe or a device)
    std::string identity;   // the same for two OutputFiles that end up in one file
};

// Creates the temporary file (empty, mode as for a new file), or for an
// in-place target checks nothing more. On failure returns false with a
// message naming the destination.
bool CreateOutputFile(const std::string& path, OutputFile& file, std::string& error);

// The name to write the content to: the temporary, or the target itself.
const std::string& OutputWritePath(const OutputFile& file);

// Renames the temporary over the target; on failure false with a message,
// the temporary removed.
bool PublishOutputFile(OutputFile& file, std::string& error);
void DiscardOutputFile(OutputFile& file);

// Opens OutputWritePath for writing raw bytes, truncated, not inherited by
// programs the run starts (ffmpeg).
FILE* OpenOutputFile(const OutputFile& file);

// Writes bytes into the output file, replacing its content.
bool WriteOutputFile(const OutputFile& file, const void* data, size_t length, std::string& error);

// Removes every temporary that has not been published or discarded.
// Async-signal-safe: for a handler of a terminating signal.
void RemoveOutputTemporaries();

// "cannot WHAT PATH: REASON", REASON the system's word for error.
std::string OutputFileProblem(const std::string& path, const char* what, const std::string& reason);
std::string OutputFileProblem(const std::string& path, const char* what, int error);

// ---- what each system provides ----

// Creates the file `name` names, its last six characters ("XXXXXX") made
// into ones that give a name not yet taken: new (never through a symbolic
// link), with the mode a new file gets. Returns its descriptor, open for
// writing bytes and not inherited by programs the run starts, or -1 with
// errno set.
int CreateTemporaryFile(std::string& name);

// Fills in file.target, file.inPlace and file.identity for the destination
// path; false with errno's word for why when it cannot be written (a
// directory, a loop of links).
bool ExamineDestination(const std::string& path, OutputFile& file, int& error);

// Opens path for writing bytes, truncated, not inherited.
FILE* OpenForWriting(const std::string& path);

enum class RenameOutcome { Renamed, NameTaken, Failed };

// Gives the file at `from` the name `to`, replacing a file of that name or
// (replace false) never: NameTaken when it is taken. When it Failed, reason
// is the system's word for why.
RenameOutcome RenameOutput(const char* from, const char* to, bool replace, std::string& reason);

// Removes a temporary file (nothing is said if that fails). Async-signal-safe.
void RemoveTemporaryFile(const char* path);
