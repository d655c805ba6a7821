// data_file_guard_test.cpp - every data file is opened alike: a named pipe,
// a directory or a missing file in its place is refused at once, with a line
// naming the file and saying what it is (the system's own reason when it
// cannot be opened), and the loader's output stays untouched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "assets/mesh.h"
#include "assets/sprite.h"
#include "colour/palette.h"
#include "platform/sound.h"
#include "platform/sound/sound_internal.h"

namespace {

namespace fs = std::filesystem;

// Runs load(path) in a child process (a loader that waits on a pipe must not
// hold the test), with standard error in a file. Returns the exit code
// (the loader's result: 0 refused, 1 loaded; -1 still waiting after 3 s)
// and what it said.
int LoadInChild(const std::function<bool()>& load, const fs::path& errors, std::string& said) {
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        FILE* err = freopen(errors.c_str(), "w", stderr);
        if (!err) _exit(3);
        _exit(load() ? 1 : 0);
    }
    int status = 0;
    int code = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(child, &status, WNOHANG) == child) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (code == -1) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    FILE* f = fopen(errors.c_str(), "r");
    said.clear();
    if (f) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) said.append(buffer, n);
        fclose(f);
    }
    return code;
}

struct Loader {
    const char* name;
    std::function<bool(const char*)> load;
};

const Loader Loaders[] = {
    {"sprite",
     [](const char* path) {
         Sprite sprite = {7, 7, nullptr};
         const bool loaded = LoadSprite(path, sprite);
         return loaded || sprite.width != 7;
     }},
    {"mesh",
     [](const char* path) {
         Mesh mesh = {7, nullptr};
         const bool loaded = LoadMesh(path, mesh);
         return loaded || mesh.triangleCount != 7;
     }},
    {"palette", [](const char* path) { return LoadPaletteFile(path) || PaletteCount != 0; }},
    {"soundtrack", [](const char* path) { return SoundLoadTrack(path) != nullptr; }},
};

TEST(DataFileGuard, PipesDirectoriesAndMissingFilesAreRefusedAtOnceSayingWhy) {
    char pattern[] = "/tmp/vorpaline_guard_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const fs::path pipe = dir / "pipe", directory = dir / "folder", missing = dir / "missing";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(directory);
    struct Case {
        fs::path path;
        const char* said;
    } cases[] = {
        {pipe, "is a named pipe, not a regular file"},
        {directory, "is a directory, not a file"},
        {missing, "cannot be opened: No such file or directory"},
    };
    for (const Loader& loader : Loaders)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(loader.name) + " from " + c.path.filename().string());
            std::string said;
            const int code = LoadInChild([&] { return loader.load(c.path.c_str()); }, dir / "errors", said);
            EXPECT_EQ(code, 0) << "-1: still waiting; 1: loaded or changed its output";
            EXPECT_EQ(said, "vorpaline: " + c.path.string() + ": " + c.said + "\n");
        }
    fs::remove_all(dir);
}

}  // namespace
