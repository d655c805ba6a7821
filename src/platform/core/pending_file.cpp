// pending_file.cpp - temporary files beside their destination, renamed when
// complete: keeping, committing, discarding and writing them. Making them is
// each system's (posix/, win32/pending_file.cpp).
#include "platform/core/pending_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/new_file.h"

// The temporaries in a list that only grows, so that a signal handler (or
// the Windows console's control handler) can walk it while the program adds
// to it. A node is never freed.
struct PendingTemporary {
    char* path;
    std::atomic<bool> live;
    PendingTemporary* next;
};
static std::atomic<PendingTemporary*> Temporaries{nullptr};

void RegisterPendingTemporary(PendingFile& file) {
    PendingTemporary* node = new PendingTemporary;
    node->path = strdup(file.temporary.c_str());
    node->live = node->path != nullptr;
    node->next = Temporaries.load();
    Temporaries.store(node);
    file.registration = node;
}

static void Unregister(PendingFile& file) {
    if (file.registration) file.registration->live = false;
    file.registration = nullptr;
}

void RemovePendingTemporaries() {
    for (PendingTemporary* node = Temporaries.load(); node; node = node->next)
        if (node->live.exchange(false)) RemoveTemporaryFile(node->path);
}

std::string PendingFileProblem(const std::string& path, const char* what, int error) {
    return "cannot " + std::string(what) + " " + path + ": " + strerror(error);
}

const std::string& PendingWritePath(const PendingFile& file) { return file.inPlace ? file.target : file.temporary; }

bool CommitPendingFile(PendingFile& file, std::string& error) {
    if (file.temporary.empty()) return true;
    int reason = 0;
    if (!ReplaceWithFile(file.temporary.c_str(), file.target.c_str(), reason)) {
        error = PendingFileProblem(file.path, "write", reason);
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
    RemoveTemporaryFile(file.temporary.c_str());
    file.temporary.clear();
}

bool WritePendingFile(const PendingFile& file, const void* data, size_t length, std::string& error) {
    FILE* out = OpenPendingFile(file);
    if (!out) {
        error = PendingFileProblem(file.path, "write", errno);
        return false;
    }
    const bool written = fwrite(data, 1, length, out) == length;
    const int writeError = errno;
    if (fclose(out) != 0 || !written) {
        error = PendingFileProblem(file.path, "write", written ? errno : writeError);
        return false;
    }
    return true;
}
