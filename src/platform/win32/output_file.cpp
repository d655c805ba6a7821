// output_file.cpp - output_file.h's system half on Windows: temporaries
// numbered from the process id on, destinations that are devices (NUL, CON)
// written in place, renamed with MoveFileEx (rename() will not replace a
// file there). Links are not followed: they are rare on Windows, and
// MoveFileEx replaces the link rather than writing through it.
#include "platform/core/output_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

int CreateTemporaryFile(std::string& name) {
    static unsigned counter = 0;
    const std::string stem = name.substr(0, name.size() - 6);  // without the XXXXXX
    for (int attempt = 0; attempt < 1000; attempt++) {
        char number[16];
        snprintf(number, sizeof number, "%06u", (unsigned)((GetCurrentProcessId() * 1000u + counter++) % 1000000u));
        const std::string temporary = stem + number;
        // _O_EXCL: a name that exists is never opened, and the one taken is ours.
        const int fd = _open(temporary.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                             _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd >= 0) name = temporary;
        return fd;
    }
    return -1;  // errno says EEXIST
}

// The same text for two names of one file: its full path, in one case.
static std::string Identity(const std::string& path) {
    char full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    std::string identity = n > 0 && n < sizeof full ? std::string(full, n) : path;
    for (char& c : identity) c = c == '/' ? '\\' : (char)tolower((unsigned char)c);
    return identity;
}

bool ExamineDestination(const std::string& path, OutputFile& file, int& error) {
    file.target = path;
    file.identity = Identity(path);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = EISDIR;
        return false;
    }
    HANDLE existing = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(existing);
        CloseHandle(existing);
        file.inPlace = type != FILE_TYPE_DISK;  // a device such as NUL
    }
    return true;
}

// Handles are not inherited by other programs unless asked: "wb" is enough.
FILE* OpenForWriting(const std::string& path) { return fopen(path.c_str(), "wb"); }

RenameOutcome RenameOutput(const char* from, const char* to, bool replace, std::string& reason) {
    // Without MOVEFILE_REPLACE_EXISTING a name that is taken stays as it is.
    if (MoveFileExA(from, to, replace ? MOVEFILE_REPLACE_EXISTING : 0)) return RenameOutcome::Renamed;
    const DWORD error = GetLastError();
    if (replace) {
        reason = strerror(error == ERROR_ACCESS_DENIED ? EACCES : EIO);
        return RenameOutcome::Failed;
    }
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return RenameOutcome::NameTaken;
    reason = "Windows error " + std::to_string(error);
    return RenameOutcome::Failed;
}

void RemoveTemporaryFile(const char* path) { DeleteFileA(path); }
