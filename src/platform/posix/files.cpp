// files.cpp - regular_file.h, paths.h and the executable's folder on POSIX systems: files to read
// opened without waiting and refused unless regular ("/" separates the
// directories).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/regular_file.h"
#include "platform/files.h"

// Opens and checks files, wraps descriptors as streams, and finds or makes folders, reporting
// failure through a problem text, a null stream or an empty string. A descriptor from
// OpenRegularFile is the caller's to close, or to pass to StreamOfDescriptor, which takes it over.
// The functions share no state.
const char PATH_SEPARATORS[] = "/";

int OpenRegularFile(const char* path, std::string& problem) {
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang here, before its type
    // could be checked.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem = std::string("cannot be opened: ") + strerror(errno);
        return -1;
    }
    struct stat info;
    // Checks the open descriptor, not the path, so a file swapped in meanwhile cannot pass.
    if (fstat(fd, &info) != 0) {
        problem = std::string("cannot be opened: ") + strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        problem = "is a directory, not a file";
    } else if (!S_ISREG(info.st_mode)) {
        problem = S_ISFIFO(info.st_mode)   ? "is a named pipe, not a regular file"
                  : S_ISSOCK(info.st_mode) ? "is a socket, not a regular file"
                                           : "is a device, not a regular file";
    } else {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        return fd;
    }
    close(fd);
    return -1;
}

// Owns fd even on failure: it is closed, with fdopen's errno kept for the caller.
FILE* StreamOfDescriptor(int fd, const char* mode) {
    FILE* stream = fdopen(fd, mode);
    if (!stream) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

std::string ExecutableDirectory() {
#ifdef __EMSCRIPTEN__
    return "";
#else
    // The link names the executable itself, whatever argv[0] or the working folder is.
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts long targets silently, so a full buffer counts as failure.
    if (length <= 0 || (size_t)length >= buffer.size()) return "";
    const std::string path(buffer.data(), (size_t)length);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || path[0] != '/') return "";
    // "/opt/app/run" gives "/opt/app", "/run" gives "/".
    return slash == 0 ? "/" : path.substr(0, slash);
#endif
}

bool MakeFolder(const char* path, std::string& problem) {
    if (mkdir(path, 0777) == 0) return true;
    const int error = errno;
    struct stat info;
    // stat follows links, so a link to a folder counts as one.
    if (error == EEXIST && stat(path, &info) == 0 && S_ISDIR(info.st_mode)) return true;
    problem = error == EEXIST ? std::string("is there but is no folder") : std::string(strerror(error));
    return false;
}
