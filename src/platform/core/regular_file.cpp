// regular_file.cpp - platform/files.h's data files: opened as regular files
// only, through each system's OpenRegularFile (core/regular_file.h).
#include "platform/core/regular_file.h"

#include <cerrno>
#include <cstring>

#include "platform/file_problem.h"
#include "platform/files.h"

FILE* OpenDataFile(const char* path) {
    std::string problem;
    const int fd = path ? OpenRegularFile(path, problem) : -1;
    FILE* file = fd >= 0 ? StreamOfDescriptor(fd, "rb") : nullptr;
    // On failure StreamOfDescriptor has already closed fd and set errno, so only the message is
    // left to make; a failed OpenRegularFile has filled in problem itself.
    if (fd >= 0 && !file) problem = std::string("cannot be opened: ") + strerror(errno);
    if (!file) ReportFileProblem(path, problem.c_str());
    return file;
}

bool CanOpenDataFile(const char* path) {
    std::string problem;
    const int fd = path ? OpenRegularFile(path, problem) : -1;
    if (fd < 0) return false;
    // The stream serves only to close the descriptor; if it cannot be made, fd is closed already,
    // and the answer stays true.
    if (FILE* file = StreamOfDescriptor(fd, "rb")) fclose(file);
    return true;
}
