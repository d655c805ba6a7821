// regular_file.h - opening a file the program reads (platform-internal):
// what each system provides (posix/files.cpp, win32/files.cpp), and
// core/regular_file.cpp's OpenDataFile over it.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstdio>
#include <string>

// Opens path for reading without waiting (a named pipe in the file's place
// must not hold start-up) and makes sure it is a regular file. Returns the
// descriptor, blocking again, or -1 with problem set ("cannot be opened:
// <the system's reason>", "is a directory", "is not a regular file ...").
int OpenRegularFile(const char* path, std::string& problem);

// A stream over the descriptor fd (mode as for fopen). Null with errno set,
// and fd closed, when it cannot be made.
FILE* StreamOfDescriptor(int fd, const char* mode);
