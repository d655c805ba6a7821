// files.cpp - data files opened without waiting; new files made under a
// hidden temporary name and renamed without replacing anything (POSIX;
// win32/files.cpp is the Windows one, core/new_file.cpp publishes).
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/new_file.h"
#include "platform/core/regular_file.h"
#include "platform/file_problem.h"

int OpenRegularFile(const char* path, std::string& problem) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem = std::string("cannot be opened: ") + strerror(errno);
        return -1;
    }
    struct stat info;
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

FILE* OpenDataFile(const char* path) {
    std::string problem;
    const int fd = path ? OpenRegularFile(path, problem) : -1;
    FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && !file) {
        problem = std::string("cannot be opened: ") + strerror(errno);
        close(fd);
    }
    if (!file) ReportFileProblem(path, problem.c_str());
    return file;
}

bool CanOpenDataFile(const char* path) {
    std::string problem;
    const int fd = path ? OpenRegularFile(path, problem) : -1;
    if (fd >= 0) close(fd);
    return fd >= 0;
}

bool CreateNewFile(const char* path, NewFile& file, std::string& problem) {
    file = NewFile();
    const std::string destination = path ? path : "";
    const size_t name = FileNameStart(destination);
    std::string pattern = destination.substr(0, name) + "." + destination.substr(name) + ".partial-XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    // O_CREAT | O_EXCL underneath: a name that exists, a link included, is never opened.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        problem = std::string("cannot be written: ") + strerror(errno);
        return false;
    }
#ifndef __EMSCRIPTEN__
    // mkostemp makes the file private; give it the mode a new file would get.
    // (The page's umask is a stand-in of 0777 that would leave the file
    // unreadable, and its in-memory files are the page's alone anyway.)
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
#endif
    file.stream = fdopen(fd, "wb");
    if (!file.stream) {
        problem = std::string("cannot be written: ") + strerror(errno);
        close(fd);
        unlink(temporary.data());
        return false;
    }
    file.path = destination;
    file.temporary = temporary.data();
    return true;
}

size_t FileNameStart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// Renames without replacing anything: EEXIST when to is taken.
static int RenameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // Without RENAME_NOREPLACE (the C library or the file system): a hard link fails the same way on a taken name.
    if (link(from, to) == 0) {
        unlink(from);
        return 0;
    }
#ifdef __EMSCRIPTEN__
    // The page's in-memory file system has no hard links; only this program
    // uses it, so nothing can take the name between the look and the rename.
    if (errno != EEXIST) {
        struct stat taken;
        if (lstat(to, &taken) == 0) return EEXIST;
        return rename(from, to) == 0 ? 0 : errno;
    }
#endif
    return errno;
}

RenameOutcome RenameWithoutReplacing(const char* from, const char* to, std::string& reason) {
    const int error = RenameNoReplace(from, to);
    if (error == 0) return RenameOutcome::Renamed;
    if (error == EEXIST) return RenameOutcome::NameTaken;
    reason = strerror(error);
    return RenameOutcome::Failed;
}

void RemoveTemporaryFile(const char* path) { unlink(path); }

std::string ExecutableDirectory() {
#ifdef __EMSCRIPTEN__
    return "";
#else
    // The link names the executable itself, whatever argv[0] or the working folder is.
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || (size_t)length >= buffer.size()) return "";
    const std::string path(buffer.data(), (size_t)length);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || path[0] != '/') return "";
    return slash == 0 ? "/" : path.substr(0, slash);
#endif
}
