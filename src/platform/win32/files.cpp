// files.cpp - regular_file.h, paths.h and the executable's folder on Windows: files to read refused
// unless they are files on disk ("/", "\" and a drive's ":" separate the
// directories).
#include <windows.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/regular_file.h"
#include "platform/files.h"

const char PATH_SEPARATORS[] = "/\\:";

// Input goes through a descriptor that is checked after opening and then wrapped in a stream.
// Output starts in a temporary beside its destination; once written, RenameWithoutReplacing can
// give it the final name, or RemoveTemporaryFile can discard it. Functions that take a problem or
// reason text fill it in on failure and leave the reporting to their caller, while OpenDataFile
// reports for itself.
int OpenRegularFile(const char* path, std::string& problem) {
    // _open fails on a directory with a mere permission error, so directories are caught first to
    // get a clearer message.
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
    // The type is asked of the open handle, not the name, so the answer holds for the very file
    // that will be read.
    const DWORD type = GetFileType((HANDLE)_get_osfhandle(fd));
    if (type == FILE_TYPE_DISK) return fd;
    problem = type == FILE_TYPE_PIPE ? "is a named pipe, not a regular file" : "is a device, not a regular file";
    _close(fd);
    return -1;
}

FILE* StreamOfDescriptor(int fd, const char* mode) {
    FILE* stream = _fdopen(fd, mode);
    if (!stream) {
        const int error = errno;
        _close(fd);
        errno = error;
    }
    return stream;
}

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

bool MakeFolder(const char* path, std::string& problem) {
    if (_mkdir(path) == 0) return true;
    const int error = errno;
    const DWORD attributes = GetFileAttributesA(path);
    if (error == EEXIST && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    problem = error == EEXIST ? std::string("is there but is no folder") : std::string(strerror(error));
    return false;
}
