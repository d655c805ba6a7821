// pending_file.cpp - pending_file.h's temporaries on Windows: beside their
// destination, moved over it when complete (MoveFileEx, as rename() will not
// replace a file there). A device name (NUL, CON) is written in place.
// Links are not followed: they are rare on Windows, and MoveFileEx replaces
// the link rather than writing through it.
#include "platform/core/pending_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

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
        error = PendingFileProblem(path, "write", EISDIR);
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
            RegisterPendingTemporary(file);
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = PendingFileProblem(path, "write", errno);
    return false;
}

// Handles are not inherited by other programs unless asked: "wb" is enough.
FILE* OpenPendingFile(const PendingFile& file) { return fopen(PendingWritePath(file).c_str(), "wb"); }

bool ReplaceWithFile(const char* from, const char* to, int& error) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
    error = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}
