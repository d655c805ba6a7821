// headless_support.h - running the program in headless mode from tests and
// benchmarks, temporary directories, reading frame traces and PNG files.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace headless {

// A directory of its own under TMPDIR, removed with everything in it.
class TempDir {
public:
    TempDir() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vorpaline-headless-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data())) path_ = name.data();
    }
    ~TempDir() {
        if (!path_.empty()) Remove(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // The names in the directory, sorted.
    std::vector<std::string> List() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(path_.c_str())) {
            while (dirent* entry = readdir(dir))
                if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    static void Remove(const std::string& path) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) return;
        if (S_ISDIR(info.st_mode)) {
            if (DIR* dir = opendir(path.c_str())) {
                while (dirent* entry = readdir(dir))
                    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                        Remove(path + "/" + entry->d_name);
                closedir(dir);
            }
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    }
    std::string path_;
};

inline bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::string& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

struct RunResult {
    int exitCode = -1;  // -1: did not end normally
    std::string errors; // standard error
    std::string output; // standard output
};

// Runs `program` with `args` in `directory` (the repository root by
// default), standard input from /dev/null, standard output and error
// captured through files in `scratch`. `path`, if not null, replaces PATH.
inline RunResult RunIn(const std::string& scratch, const std::vector<std::string>& args, const char* path = nullptr,
                       const std::string& directory = VORPALINE_SOURCE_DIR,
                       const std::string& program = VORPALINE_PROGRAM) {
    RunResult result;
    const std::string outPath = scratch + "/.stdout", errPath = scratch + "/.stderr";
    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (path) setenv("PATH", path, 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.errors = ReadText(errPath);
    result.output = ReadText(outPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return result;
}

// One record of a frame trace.
struct TraceRecord {
    int32_t position, elapsed, scene, frames;
    size_t cells;  // offset of the first frame's cells in the trace bytes
};

constexpr size_t TraceFrameBytes = 8000;

inline int32_t LittleEndian32(const uint8_t* p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

// Splits a trace into records; false (with why) if its layout is broken.
inline bool ParseTrace(const std::vector<uint8_t>& trace, std::vector<TraceRecord>& records, std::string& why) {
    if (trace.size() < 8 || memcmp(trace.data(), "VTRACE01", 8) != 0) {
        why = "no VTRACE01 header";
        return false;
    }
    size_t at = 8;
    while (at < trace.size()) {
        if (trace.size() - at < 16) {
            why = "a record header is cut short at byte " + std::to_string(at);
            return false;
        }
        TraceRecord r{LittleEndian32(&trace[at]), LittleEndian32(&trace[at + 4]), LittleEndian32(&trace[at + 8]),
                      LittleEndian32(&trace[at + 12]), at + 16};
        if (r.frames < 0 || r.frames > 1) {
            why = "record " + std::to_string(records.size()) + " claims " + std::to_string(r.frames) + " frames";
            return false;
        }
        at += 16 + r.frames * TraceFrameBytes;
        if (at > trace.size()) {
            why = "the cells of record " + std::to_string(records.size()) + " are cut short";
            return false;
        }
        records.push_back(r);
    }
    return true;
}

}  // namespace headless
