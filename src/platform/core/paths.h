// paths.h - where a path's directory ends and its file's name starts
// (platform-internal). The separators are the system's: PATH_SEPARATORS is
// defined in posix/files.cpp and win32/files.cpp.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstddef>
#include <string>

// The characters that end a directory in a path: "/" on POSIX systems;
// "/", "\" and the drive's ":" on Windows.
extern const char PATH_SEPARATORS[];

// Where the file's own name starts in path: after its last separator (0 for
// a bare name).
inline size_t FileNameStart(const std::string& path) {
    const size_t separator = path.find_last_of(PATH_SEPARATORS);
    return separator == std::string::npos ? 0 : separator + 1;
}

// The directory part of path with its separator ("a/b/c" -> "a/b/"), or
// "" for a bare name.
inline std::string DirectoryOf(const std::string& path) { return path.substr(0, FileNameStart(path)); }
