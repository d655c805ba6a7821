// soundtrack_file.cpp - reads the soundtrack's MP3 file whole, with its size
// checked once, before anything is read.
//
// Only the POSIX descriptor calls every build's C library has (Windows' under
// its old names) are used. 64-bit file offsets, so that the size of a file
// over 2 GB is its own and not cut short where off_t would be 32 bits.
#define _FILE_OFFSET_BITS 64

#include "platform/sound/soundtrack_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/core/regular_file.h"
#include "platform/file_problem.h"

bool ReadSoundtrackFile(const char* path, std::unique_ptr<uint8_t[]>& bytes, size_t& size) {
    std::string problem;
    const int file = OpenRegularFile(path, problem);
    if (file < 0) {
        ReportFileProblem(path, problem.c_str());
        return false;
    }
    struct stat info;
    if (fstat(file, &info) != 0)
        problem = std::string("cannot be read: ") + strerror(errno);
    else if (info.st_size == 0)
        problem = "is empty";
    else if (info.st_size > SOUND_MAX_FILE_BYTES)
        problem = "is too large for a soundtrack: " + std::to_string((long long)info.st_size) + " bytes, more than " +
                  std::to_string(SOUND_MAX_FILE_BYTES);
    else {
        const size_t wanted = (size_t)info.st_size;
        bytes.reset(new (std::nothrow) uint8_t[wanted]);
        if (!bytes) problem = "is too large to read into memory";
        size_t got = 0;
        while (problem.empty() && got < wanted) {
            // At most 16 MB a call: Windows' read counts in unsigned int.
            const auto count = read(file, bytes.get() + got, (unsigned)std::min<size_t>(wanted - got, 1 << 24));
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) problem = "could not be read to its end";
            else got += size_t(count);
        }
        if (problem.empty()) size = wanted;
    }
    close(file);
    if (problem.empty()) return true;
    bytes.reset();
    ReportFileProblem(path, problem.c_str());
    return false;
}
