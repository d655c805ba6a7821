// pending_file.cpp - pending_file.h's temporaries on POSIX systems: made
// with mkostemp beside the file a link names, a pipe or device written in
// place, replaced with rename().
#include "platform/core/pending_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Follows symbolic links from path to the name at their end, which may not
// exist yet (a dangling link). False after too many links (a loop).
static bool FollowLinks(const std::string& path, std::string& end) {
    end = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat info;
        if (lstat(end.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t n = readlink(end.c_str(), buffer.data(), PATH_MAX);
        if (n <= 0) return true;
        const std::string link(buffer.data(), (size_t)n);
        end = link[0] == '/' ? link : DirectoryOf(end) + link;
    }
    errno = ELOOP;
    return false;
}

// The same text for two names of one file: device and inode when it
// exists, otherwise its directory's real path and its name.
static std::string Identity(const std::string& target) {
    struct stat info;
    if (stat(target.c_str(), &info) == 0) return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    const std::string directory = DirectoryOf(target);
    char* real = realpath(directory.empty() ? "." : directory.c_str(), nullptr);
    std::string identity = (real ? std::string(real) : directory) + "/" + target.substr(directory.size());
    free(real);
    return identity;
}

bool CreatePendingFile(const std::string& path, PendingFile& file, std::string& error) {
    file = PendingFile();
    file.path = path;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = PendingFileProblem(path, "write", EISDIR);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            // A pipe or device (perhaps behind a link such as /dev/stdout):
            // opened by its own name when written.
            file.target = path;
            file.inPlace = true;
            file.identity = Identity(path);
            return true;
        }
    }
    if (!FollowLinks(path, file.target)) {
        error = PendingFileProblem(path, "write", errno);
        return false;
    }
    file.identity = Identity(file.target);
    const std::string directory = DirectoryOf(file.target);
    const std::string tail = "." + file.target.substr(directory.size()) + ".partial-XXXXXX";
    std::vector<char> temporary(directory.begin(), directory.end());
    temporary.insert(temporary.end(), tail.begin(), tail.end());
    temporary.push_back('\0');
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = PendingFileProblem(path, "write", errno);
        return false;
    }
    // mkostemp makes the file private; give it the mode a new file would get.
#ifdef __EMSCRIPTEN__
    // Emscripten's umask is a stand-in that reports 0777; take the usual one.
    const mode_t mask = 022;
#else
    const mode_t mask = umask(0);
    umask(mask);
#endif
    fchmod(fd, 0666 & ~mask);
    close(fd);
    file.temporary = temporary.data();
    RegisterPendingTemporary(file);
    return true;
}

FILE* OpenPendingFile(const PendingFile& file) { return fopen(PendingWritePath(file).c_str(), "wbe"); }

bool ReplaceWithFile(const char* from, const char* to, int& error) {
    if (rename(from, to) == 0) return true;
    error = errno;
    return false;
}
