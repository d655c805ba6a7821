// files.cpp - regular_file.h and paths.h on Windows: files to read refused
// unless they are files on disk ("/", "\" and a drive's ":" separate the
// directories).
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/paths.h"
#include "platform/core/regular_file.h"

const char PATH_SEPARATORS[] = "/\\:";

int OpenRegularFile(const char* path, std::string& problem) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        problem = "is a directory, not a file";
        return -1;
    }
    const int fd = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        problem = std::string("cannot be opened: ") + strerror(errno);
        return -1;
    }
    const DWORD type = GetFileType((HANDLE)_get_osfhandle(fd));
    if (type == FILE_TYPE_DISK) return fd;
    problem = type == FILE_TYPE_PIPE ? "is a named pipe, not a regular file" : "is a device, not a regular file";
    _close(fd);
    return -1;
}

FILE* StreamOfDescriptor(int fd, const char* mode) {
    FILE* stream = _fdopen(fd, mode);
    if (!stream) {
        const int error = errno;
        _close(fd);
        errno = error;
    }
    return stream;
}
