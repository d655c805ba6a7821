// output_file.cpp - output files under a temporary name beside their
// destination (output_file.h): naming and keeping the temporaries, and
// publishing them by replacing (OutputFile) or never (files.h's NewFile).
// What touches the file system is each system's (posix/, win32/output_file.cpp).
#include "platform/core/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/paths.h"
#include "platform/core/regular_file.h"
#include "platform/files.h"

// ---- the temporaries ----

// The temporaries in a list that only grows, so that a signal handler (or
// the Windows console's control handler) can walk it while the program adds
// to it. A node is never freed.
namespace {
struct Temporary {
    char* path;
    std::atomic<bool> live;
    Temporary* next;
};
std::atomic<Temporary*> Temporaries{nullptr};
}  // namespace

// Where an output for destination is written meanwhile: ".NAME.partial-"
// and six characters that make it unique, in the destination's directory.
static std::string TemporaryName(const std::string& destination) {
    const size_t name = FileNameStart(destination);
    return destination.substr(0, name) + "." + destination.substr(name) + ".partial-XXXXXX";
}

// Makes the temporary for destination, kept where RemoveOutputTemporaries
// finds it; null with errno set when it cannot.
static FILE* MakeTemporary(const std::string& destination, std::string& temporary) {
    temporary = TemporaryName(destination);
    const int fd = CreateTemporaryFile(temporary);
    FILE* stream = fd >= 0 ? StreamOfDescriptor(fd, "wb") : nullptr;
    if (!stream) {
        const int error = errno;
        if (fd >= 0) RemoveTemporaryFile(temporary.c_str());
        temporary.clear();
        errno = error;
        return nullptr;
    }
    Temporary* node = new Temporary;
    node->path = strdup(temporary.c_str());
    node->live = node->path != nullptr;
    node->next = Temporaries.load();
    Temporaries.store(node);
    return stream;
}

// The temporary has its name now, or is gone: the handler leaves it alone.
static void ForgetTemporary(std::string& temporary) {
    for (Temporary* node = Temporaries.load(); node; node = node->next)
        if (node->live && strcmp(node->path, temporary.c_str()) == 0) {
            node->live = false;
            break;
        }
    temporary.clear();
}

static void RemoveTemporary(std::string& temporary) {
    if (temporary.empty()) return;
    const std::string path = temporary;
    ForgetTemporary(temporary);
    RemoveTemporaryFile(path.c_str());
}

void RemoveOutputTemporaries() {
    for (Temporary* node = Temporaries.load(); node; node = node->next)
        if (node->live.exchange(false)) RemoveTemporaryFile(node->path);
}

std::string OutputFileProblem(const std::string& path, const char* what, const std::string& reason) {
    return "cannot " + std::string(what) + " " + path + ": " + reason;
}

std::string OutputFileProblem(const std::string& path, const char* what, int error) {
    return OutputFileProblem(path, what, std::string(strerror(error)));
}

// ---- replacing: OutputFile ----

bool CreateOutputFile(const std::string& path, OutputFile& file, std::string& error) {
    file = OutputFile();
    file.path = path;
    int reason = 0;
    if (!ExamineDestination(path, file, reason)) {
        error = OutputFileProblem(path, "write", reason);
        return false;
    }
    if (file.inPlace) return true;
    FILE* stream = MakeTemporary(file.target, file.temporary);
    if (!stream) {
        error = OutputFileProblem(path, "write", errno);
        return false;
    }
    fclose(stream);  // written later by name, ffmpeg's output among them
    return true;
}

const std::string& OutputWritePath(const OutputFile& file) { return file.inPlace ? file.target : file.temporary; }

bool PublishOutputFile(OutputFile& file, std::string& error) {
    if (file.temporary.empty()) return true;
    std::string reason;
    if (RenameOutput(file.temporary.c_str(), file.target.c_str(), true, reason) != RenameOutcome::Renamed) {
        error = OutputFileProblem(file.path, "write", reason);
        DiscardOutputFile(file);
        return false;
    }
    ForgetTemporary(file.temporary);
    return true;
}

void DiscardOutputFile(OutputFile& file) { RemoveTemporary(file.temporary); }

FILE* OpenOutputFile(const OutputFile& file) { return OpenForWriting(OutputWritePath(file)); }

bool WriteOutputFile(const OutputFile& file, const void* data, size_t length, std::string& error) {
    FILE* out = OpenOutputFile(file);
    if (!out) {
        error = OutputFileProblem(file.path, "write", errno);
        return false;
    }
    const bool written = fwrite(data, 1, length, out) == length;
    const int writeError = errno;
    if (fclose(out) != 0 || !written) {
        error = OutputFileProblem(file.path, "write", written ? errno : writeError);
        return false;
    }
    return true;
}

// ---- never replacing: files.h's NewFile ----

// NAME.EXT with "-N" before the extension: "a/b.rtf", 2 -> "a/b-2.rtf".
static std::string NumberedName(const std::string& path, int number) {
    if (number < 2) return path;
    const size_t name = FileNameStart(path);
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= name) dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(number) + path.substr(dot);
}

bool CreateNewFile(const char* path, NewFile& file, std::string& problem) {
    file = NewFile();
    const std::string destination = path ? path : "";
    file.stream = MakeTemporary(destination, file.temporary);
    if (!file.stream) {
        problem = std::string("cannot be written: ") + strerror(errno);
        return false;
    }
    file.path = destination;
    return true;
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
        const RenameOutcome outcome = RenameOutput(file.temporary.c_str(), name.c_str(), false, reason);
        if (outcome == RenameOutcome::NameTaken) continue;
        if (outcome == RenameOutcome::Failed) {
            problem = "cannot be written: " + reason;
            DiscardNewFile(file);
            return false;
        }
        ForgetTemporary(file.temporary);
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
    RemoveTemporary(file.temporary);
}
