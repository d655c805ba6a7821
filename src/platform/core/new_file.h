// new_file.h - what each system provides for publishing new files
// (platform-internal): core/new_file.cpp names and publishes them,
// posix/files.cpp and win32/files.cpp rename and remove.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstddef>
#include <string>

// Where the file's own name starts in path: after its last directory separator.
size_t FileNameStart(const std::string& path);

enum class RenameOutcome { Renamed, NameTaken, Failed };

// Gives the file at `from` the name `to`, never replacing a file of that
// name; when it Failed, reason is the system's word for why.
RenameOutcome RenameWithoutReplacing(const char* from, const char* to, std::string& reason);

// Removes a temporary file (nothing is said if that fails).
void RemoveTemporaryFile(const char* path);
