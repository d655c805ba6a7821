// data_file_guard_test.cpp - every data file is opened alike: a named pipe,
// a directory or a missing file in its place is refused at once, with a line
// naming the file and saying what it is (the system's own reason when it
// cannot be opened), and the loader's output stays untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "assets/mesh.h"
#include "assets/sprite.h"
#include "colour/palette.h"
#include "platform/sound.h"
#include "platform/sound/sound_internal.h"
#include "support/files.h"
#include "support/run.h"

namespace {

namespace fs = std::filesystem;

// Runs load() in a child process (a loader that waits on a pipe must not
// hold the test). The exit code is the loader's result: 0 refused, 1
// loaded; -1 still waiting after 3 s.
support::RunResult LoadInChild(const std::function<bool()>& load) {
    return support::StartChild([&] { return load() ? 1 : 0; }).Finish(3);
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
    support::TempDir temp;
    const fs::path dir = temp.path();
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
            const support::RunResult run = LoadInChild([&] { return loader.load(c.path.c_str()); });
            EXPECT_EQ(run.exitCode, 0) << "-1: still waiting; 1: loaded or changed its output";
            EXPECT_EQ(run.errors, "vorpaline: " + c.path.string() + ": " + c.said + "\n");
        }
}

}  // namespace
