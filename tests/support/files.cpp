// files.cpp - temporary directories and whole-file reads and writes.
#include "support/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

namespace support {

// Makes scratch directories for tests and reads, writes and finds whole files. Each directory
// object remembers its path and the process that made it, and its destructor checks both before
// deleting the tree. Temporary files go through one directory per process, made on first use,
// where a running number keeps their names apart.
TempDir::TempDir() : owner_(getpid()) {
#ifdef _WIN32
    // No mkdtemp: a random name, taken only if it is new.
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty() && !error; attempt++) {
        const fs::path dir = base / ("vorpaline-test-" + std::to_string(random() % 100000000u));
        // An existing directory gives false with no error, so the loop tries another name; a real
        // error ends it.
        if (fs::create_directory(dir, error)) path_ = dir.string();
    }
    if (path_.empty()) ADD_FAILURE() << "cannot make a temporary directory in " << base.string();
#else
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vorpaline-test-XXXXXX";
    // mkdtemp replaces the Xs in place, so afterwards `pattern` holds the real name.
    if (mkdtemp(pattern.data())) {
        path_ = pattern;
    } else {
        ADD_FAILURE() << "cannot make a temporary directory like " << pattern;
    }
#endif
}

TempDir::~TempDir() {
    // A forked child has a copy of this object, and without the process check its exit could
    // delete the directory under its parent. An empty path means none was made.
    if (path_.empty() || getpid() != owner_) return;
    std::error_code error;
    fs::remove_all(path_, error);
}

std::vector<std::string> TempDir::List() const {
    std::vector<std::string> names;
    std::error_code error;
    // If the directory cannot be opened, the iterator starts at its end and the list stays empty.
    for (const fs::directory_entry& entry : fs::directory_iterator(path_, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const TempDir& ProcessTempDir() {
    static TempDir dir;
    return dir;
}

std::string WriteTempFile(const std::string& name, const std::string& bytes) {
    static int serial = 0;
    // Two calls with "test.pal" as the first ones give 0_test.pal and 1_test.pal.
    const std::string path = ProcessTempDir() / (std::to_string(serial++) + "_" + name);
    EXPECT_TRUE(WriteFile(path, bytes)) << "cannot write " << path;
    return path;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    // Closing flushes the buffer, so a write that fails only then still makes the result false.
    out.close();
    return !out.fail();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

std::string SourcePath(const std::string& relative) { return std::string(VORPALINE_SOURCE_DIR) + "/" + relative; }

std::string BuildPath(const std::string& name) {
    return (fs::path(VORPALINE_PROGRAM).parent_path() / name).string();
}

}  // namespace support
