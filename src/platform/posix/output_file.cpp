// output_file.cpp - output_file.h's system half on POSIX systems:
// temporaries made with mkostemp, destinations told apart by stat (a link
// followed, a pipe or device written in place), renamed with rename() or
// without replacing anything (renameat2, else a hard link).
#include "platform/core/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/paths.h"

int CreateTemporaryFile(std::string& name) {
    std::vector<char> temporary(name.begin(), name.end());
    temporary.push_back('\0');
    // O_CREAT | O_EXCL underneath: a name that exists, a link included, is never opened.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // mkostemp makes the file private; give it the mode a new file would get.
#ifdef __EMSCRIPTEN__
    // The page's umask is a stand-in that reports 0777; take the usual one.
    const mode_t mask = 022;
#else
    const mode_t mask = umask(0);
    umask(mask);
#endif
    fchmod(fd, 0666 & ~mask);
    name = temporary.data();
    return fd;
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

bool ExamineDestination(const std::string& path, OutputFile& file, int& error) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = EISDIR;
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
        error = errno;
        return false;
    }
    file.identity = Identity(file.target);
    return true;
}

FILE* OpenForWriting(const std::string& path) { return fopen(path.c_str(), "wbe"); }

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

RenameOutcome RenameOutput(const char* from, const char* to, bool replace, std::string& reason) {
    const int error = replace ? (rename(from, to) == 0 ? 0 : errno) : RenameNoReplace(from, to);
    if (error == 0) return RenameOutcome::Renamed;
    if (error == EEXIST && !replace) return RenameOutcome::NameTaken;
    reason = strerror(error);
    return RenameOutcome::Failed;
}

void RemoveTemporaryFile(const char* path) { unlink(path); }
