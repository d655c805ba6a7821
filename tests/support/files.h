// files.h - the tests' files: a temporary directory of their own, reading and
// writing whole files, and where the source tree and the build put things.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace support {

// A fresh directory under TMPDIR (or /tmp), removed with everything in it
// when the object goes. A test fails if it cannot be made.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` inside the directory.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names in the directory, sorted.
    std::vector<std::string> List() const;

private:
    std::string path_;
    int owner_;  // the process that made it: a forked child leaves it alone
};

// One directory for the whole test process, for helpers that write files
// outside any fixture; removed when the process exits.
const TempDir& ProcessTempDir();

// Writes `bytes` to a new file in ProcessTempDir() whose name ends in `name`
// (every call gets a file of its own); returns its path.
std::string WriteTempFile(const std::string& name, const std::string& bytes);

// The whole file; empty if it cannot be read.
std::vector<uint8_t> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);

// Writes (or replaces) the file; false if it cannot.
bool WriteFile(const std::string& path, const std::string& bytes);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

bool FileExists(const std::string& path);

// A path in the source tree, e.g. SourcePath("data/default.pal").
std::string SourcePath(const std::string& relative);
// A program built next to the demo, e.g. BuildPath("make_palette").
std::string BuildPath(const std::string& name);

}  // namespace support
