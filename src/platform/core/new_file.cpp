// new_file.cpp - a new file written under a temporary name is given its own
// name, or the first free "-N" variant of it: nothing is ever replaced. The
// renaming itself is each system's (core/new_file.h).
#include "platform/core/new_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

// NAME.EXT with "-N" before the extension: "a/b.rtf", 2 -> "a/b-2.rtf".
static std::string NumberedName(const std::string& path, int number) {
    if (number < 2) return path;
    const size_t name = FileNameStart(path);
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= name) dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(number) + path.substr(dot);
}

bool PublishNewFile(NewFile& file, std::string& published, std::string& problem) {
    if (!file.stream || file.temporary.empty()) {
        problem = "was not written";
        return false;
    }
    const bool writeFailed = ferror(file.stream) != 0 || fflush(file.stream) != 0;
    const int writeError = errno;
    const bool closeFailed = fclose(file.stream) != 0;
    const int closeError = errno;
    file.stream = nullptr;
    if (writeFailed || closeFailed) {
        problem = std::string("cannot be written: ") + strerror(writeFailed ? writeError : closeError);
        DiscardNewFile(file);
        return false;
    }
    for (int number = 1; number <= 1000; number++) {
        const std::string name = NumberedName(file.path, number);
        std::string reason;
        const RenameOutcome outcome = RenameWithoutReplacing(file.temporary.c_str(), name.c_str(), reason);
        if (outcome == RenameOutcome::NameTaken) continue;
        if (outcome == RenameOutcome::Failed) {
            problem = "cannot be written: " + reason;
            DiscardNewFile(file);
            return false;
        }
        file.temporary.clear();
        published = name;
        return true;
    }
    problem = "cannot be written: a thousand files of that name exist";
    DiscardNewFile(file);
    return false;
}

void DiscardNewFile(NewFile& file) {
    if (file.stream) fclose(file.stream);
    file.stream = nullptr;
    if (!file.temporary.empty()) RemoveTemporaryFile(file.temporary.c_str());
    file.temporary.clear();
}
