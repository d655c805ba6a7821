// pending_file.cpp - temporary files beside their destination, renamed when complete.
#include "platform/headless/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static std::string Problem(const std::string& path, const char* what, int error) {
    return "cannot " + std::string(what) + " " + path + ": " + strerror(error);
}

bool CreatePendingFile(const std::string& path, PendingFile& file, std::string& error) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = Problem(path, "write", EISDIR);
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<char> temporary(directory.begin(), directory.end());
    const std::string tail = "." + name + ".partial-XXXXXX";
    temporary.insert(temporary.end(), tail.begin(), tail.end());
    temporary.push_back('\0');
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = Problem(path, "write", errno);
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
    file.path = path;
    file.temporary = temporary.data();
    return true;
}

bool CommitPendingFile(PendingFile& file, std::string& error) {
    if (file.temporary.empty()) return true;
    if (rename(file.temporary.c_str(), file.path.c_str()) != 0) {
        error = Problem(file.path, "write", errno);
        DiscardPendingFile(file);
        return false;
    }
    file.temporary.clear();
    return true;
}

void DiscardPendingFile(PendingFile& file) {
    if (file.temporary.empty()) return;
    unlink(file.temporary.c_str());
    file.temporary.clear();
}

bool WritePendingFile(const PendingFile& file, const void* data, size_t length, std::string& error) {
    FILE* out = fopen(file.temporary.c_str(), "wbe");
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
