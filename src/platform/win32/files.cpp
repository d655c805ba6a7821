// files.cpp - platform/files.h and regular_file.h on Windows: data files
// refused unless they are files on disk; new files under a hidden temporary
// name, given their name with MoveFileEx, which never replaces a file there.
#include "platform/files.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/core/new_file.h"
#include "platform/core/regular_file.h"
#include "platform/file_problem.h"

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

FILE* OpenDataFile(const char* path) {
    std::string problem;
    const int fd = path ? OpenRegularFile(path, problem) : -1;
    FILE* file = fd >= 0 ? _fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && !file) {
        problem = std::string("cannot be opened: ") + strerror(errno);
        _close(fd);
    }
    if (!file) ReportFileProblem(path, problem.c_str());
    return file;
}

bool CanOpenDataFile(const char* path) {
    std::string problem;
    const int fd = path ? OpenRegularFile(path, problem) : -1;
    if (fd >= 0) _close(fd);
    return fd >= 0;
}

size_t FileNameStart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? 0 : slash + 1;
}

bool CreateNewFile(const char* path, NewFile& file, std::string& problem) {
    file = NewFile();
    const std::string destination = path ? path : "";
    const size_t name = FileNameStart(destination);
    const std::string stem = destination.substr(0, name) + "." + destination.substr(name) + ".partial-";
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; attempt++) {
        char number[16];
        snprintf(number, sizeof number, "%06u", (unsigned)((GetCurrentProcessId() * 1000u + counter++) % 1000000u));
        const std::string temporary = stem + number;
        // _O_EXCL: a name that exists is never opened.
        const int fd = _open(temporary.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                             _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        file.stream = _fdopen(fd, "wb");
        if (!file.stream) {
            problem = std::string("cannot be written: ") + strerror(errno);
            _close(fd);
            DeleteFileA(temporary.c_str());
            return false;
        }
        file.path = destination;
        file.temporary = temporary;
        return true;
    }
    problem = std::string("cannot be written: ") + strerror(errno);
    return false;
}

RenameOutcome RenameWithoutReplacing(const char* from, const char* to, std::string& reason) {
    // Without MOVEFILE_REPLACE_EXISTING a name that is taken stays as it is.
    if (MoveFileExA(from, to, 0)) return RenameOutcome::Renamed;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return RenameOutcome::NameTaken;
    reason = "Windows error " + std::to_string(error);
    return RenameOutcome::Failed;
}

void RemoveTemporaryFile(const char* path) { DeleteFileA(path); }

static const DWORD LONGEST_PATH = 32768;  // in characters, with the terminating null

// The ANSI spelling of a wide path, as the narrow file calls here take it;
// empty when some character of it has none in the ANSI code page.
static std::string AnsiPath(const wchar_t* path) {
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, -1, nullptr, 0, nullptr, &lossy);
    if (size <= 1 || lossy) return "";
    std::string text((size_t)size, '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, -1, &text[0], size, nullptr, &lossy);
    text.resize((size_t)size - 1);
    return lossy ? "" : text;
}

std::string ExecutableDirectory() {
    std::vector<wchar_t> path(LONGEST_PATH);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), LONGEST_PATH);
    if (length == 0 || length >= LONGEST_PATH) return "";
    wchar_t* slash = wcsrchr(path.data(), L'\\');
    if (!slash) return "";
    *slash = L'\0';
    std::string folder = AnsiPath(path.data());
    if (folder.empty()) {
        // A folder name outside the code page: its short (8.3) name is plain ASCII, where the volume keeps them.
        std::vector<wchar_t> shortPath(LONGEST_PATH);
        const DWORD shortLength = GetShortPathNameW(path.data(), shortPath.data(), LONGEST_PATH);
        if (shortLength > 0 && shortLength < LONGEST_PATH) folder = AnsiPath(shortPath.data());
    }
    return folder;
}
