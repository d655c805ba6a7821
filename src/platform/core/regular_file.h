// regular_file.h - opening a file the program reads (platform-internal).
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <string>

// Opens path for reading without waiting (a named pipe in the file's place
// must not hold start-up) and makes sure it is a regular file. Returns the
// descriptor, blocking again, or -1 with problem set ("cannot be opened:
// <the system's reason>", "is a directory", "is not a regular file ...").
int OpenRegularFile(const char* path, std::string& problem);
