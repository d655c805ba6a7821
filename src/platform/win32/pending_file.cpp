// pending_file.cpp - pending_file.h on Windows: temporaries beside their
// destination, moved over it when complete (MoveFileEx, as rename() will not
// replace a file there). A device name (NUL, CON) is written in place.
// Links are not followed: they are rare on Windows, and MoveFileEx replaces
// the link rather than writing through it.
#include "platform/headless/pending_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

// The temporaries in a list that only grows, so that the console's control
// handler can walk it while the program adds to it. A node is never freed.
struct PendingTemporary {
    std::string path;
    std::atomic<bool> live;
    PendingTemporary* next;
};
static std::atomic<PendingTemporary*> Temporaries{nullptr};

static PendingTemporary* Register(const std::string& path) {
    PendingTemporary* node = new PendingTemporary{path, {true}, Temporaries.load()};
    Temporaries.store(node);
    return node;
}

static void Unregister(PendingFile& file) {
    if (file.registration) file.registration->live = false;
    file.registration = nullptr;
}

void RemovePendingTemporaries() {
    for (PendingTemporary* node = Temporaries.load(); node; node = node->next)
        if (node->live.exchange(false)) DeleteFileA(node->path.c_str());
}

static std::string Problem(const std::string& path, const char* what, int error) {
    return "cannot " + std::string(what) + " " + path + ": " + strerror(error);
}

static std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The same text for two names of one file: its full path, in one case.
static std::string Identity(const std::string& path) {
    char full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    std::string identity = n > 0 && n < sizeof full ? std::string(full, n) : path;
    for (char& c : identity) c = c == '/' ? '\\' : (char)tolower((unsigned char)c);
    return identity;
}

bool CreatePendingFile(const std::string& path, PendingFile& file, std::string& error) {
    file = PendingFile();
    file.path = file.target = path;
    file.identity = Identity(path);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = Problem(path, "write", EISDIR);
        return false;
    }
    HANDLE existing = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(existing);
        CloseHandle(existing);
        if (type != FILE_TYPE_DISK) {
            file.inPlace = true;  // a device such as NUL
            return true;
        }
    }
    // Numbered from the process id on; _O_EXCL makes the name taken ours.
    static unsigned counter = 0;
    const std::string stem = DirectoryOf(path) + "." + path.substr(DirectoryOf(path).size()) + ".partial-";
    for (int attempt = 0; attempt < 1000; attempt++) {
        char number[16];
        snprintf(number, sizeof number, "%06u", (unsigned)((GetCurrentProcessId() * 1000u + counter++) % 1000000u));
        const std::string temporary = stem + number;
        const int fd = _open(temporary.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            _close(fd);
            file.temporary = temporary;
            file.registration = Register(temporary);
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = Problem(path, "write", errno);
    return false;
}

const std::string& PendingWritePath(const PendingFile& file) { return file.inPlace ? file.target : file.temporary; }

bool CommitPendingFile(PendingFile& file, std::string& error) {
    if (file.temporary.empty()) return true;
    if (!MoveFileExA(file.temporary.c_str(), file.target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = Problem(file.path, "write", GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO);
        DiscardPendingFile(file);
        return false;
    }
    Unregister(file);
    file.temporary.clear();
    return true;
}

void DiscardPendingFile(PendingFile& file) {
    if (file.temporary.empty()) return;
    Unregister(file);
    DeleteFileA(file.temporary.c_str());
    file.temporary.clear();
}

// Handles are not inherited by other programs unless asked: "wb" is enough.
FILE* OpenPendingFile(const PendingFile& file) { return fopen(PendingWritePath(file).c_str(), "wb"); }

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
