// pending_file.cpp - temporary files beside their destination, renamed when complete.
#include "platform/headless/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static std::string Problem(const std::string& path, const char* what, int error) {
    return "cannot " + std::string(what) + " " + path + ": " + strerror(error);
}

#ifdef _WIN32
static const char PathSeparators[] = "/\\";
#else
static const char PathSeparators[] = "/";
#endif

// Creates a new, empty file named after `pattern`, whose last six characters
// (XXXXXX) become unique; false with errno set if none could be made.
static bool CreateUniqueFile(std::vector<char>& pattern) {
#ifdef _WIN32
    // Numbered from the process id on; _O_EXCL makes the name taken ours.
    static unsigned counter = 0;
    char* tail = pattern.data() + strlen(pattern.data()) - 6;
    for (int attempt = 0; attempt < 1000; attempt++) {
        snprintf(tail, 7, "%06u", (unsigned)((GetCurrentProcessId() * 1000u + counter++) % 1000000u));
        const int fd = _open(pattern.data(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            _close(fd);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
#else
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return false;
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
    return true;
#endif
}

bool CreatePendingFile(const std::string& path, PendingFile& file, std::string& error) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = Problem(path, "write", EISDIR);
        return false;
    }
    const size_t slash = path.find_last_of(PathSeparators);
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string temporary = directory + "." + name + ".partial-XXXXXX";
    std::vector<char> pattern(temporary.begin(), temporary.end());
    pattern.push_back('\0');
    if (!CreateUniqueFile(pattern)) {
        error = Problem(path, "write", errno);
        return false;
    }
    file.path = path;
    file.temporary = pattern.data();
    return true;
}

FILE* OpenPendingFile(const PendingFile& file) {
#ifdef _WIN32
    return fopen(file.temporary.c_str(), "wb");
#else
    return fopen(file.temporary.c_str(), "wbe");  // not inherited by ffmpeg
#endif
}

bool CommitPendingFile(PendingFile& file, std::string& error) {
    if (file.temporary.empty()) return true;
#ifdef _WIN32
    // rename() will not replace an existing file on Windows.
    const bool moved = MoveFileExA(file.temporary.c_str(), file.path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!moved) errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
#else
    const bool moved = rename(file.temporary.c_str(), file.path.c_str()) == 0;
#endif
    if (!moved) {
        error = Problem(file.path, "write", errno);
        DiscardPendingFile(file);
        return false;
    }
    file.temporary.clear();
    return true;
}

void DiscardPendingFile(PendingFile& file) {
    if (file.temporary.empty()) return;
    remove(file.temporary.c_str());
    file.temporary.clear();
}

bool WritePendingFile(const PendingFile& file, const void* data, size_t length, std::string& error) {
    FILE* out = OpenPendingFile(file);
    if (!out) {
        error = Problem(file.path, "write", errno);
        return false;
    }
    const bool written = fwrite(data, 1, length, out) == length;
    const int writeError = errno;
    if (fclose(out) != 0 || !written) {
        error = Problem(file.path, "write", written ? errno : writeError);
        return false;
    }
    return true;
}
