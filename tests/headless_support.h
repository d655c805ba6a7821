// headless_support.h - running the program in headless mode from tests and
// benchmarks, temporary directories, reading frame traces and PNG files.
#pragma once
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace headless {

// A directory of its own under the temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() : path_(NewTempDirectory("vorpaline-headless-")) {}
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // The names in the directory, sorted.
    std::vector<std::string> List() const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

inline bool FileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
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
// default), standard input empty, standard output and error captured through
// files in `scratch`. `path`, if not null, replaces PATH (POSIX only).
//
// On Windows the program gets a console of its own with no window
// (CREATE_NO_WINDOW), as a program started from a console has, while its
// standard streams are the files; under wine that is what makes the console
// calls work in a test that has no console itself.
inline RunResult RunIn(const std::string& scratch, const std::vector<std::string>& args, const char* path = nullptr,
                       const std::string& directory = VORPALINE_SOURCE_DIR,
                       const std::string& program = VORPALINE_PROGRAM) {
    RunResult result;
#ifdef _WIN32
    // Names of their own each run: Windows may still hold the last run's
    // files for a moment after they were removed.
    static int runs = 0;
    const std::string suffix = std::to_string(++runs);
    const std::string outPath = scratch + "/.stdout" + suffix, errPath = scratch + "/.stderr" + suffix;
    (void)path;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    std::string command = "\"" + program + "\"";
    for (const std::string& arg : args)  // no argument holds a quote
        command += arg.find_first_of(" \t") == std::string::npos ? " " + arg : " \"" + arg + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, directory.c_str(),
                       &startup, &process)) {
        CloseHandle(process.hThread);
        DWORD code = 0;
        if (WaitForSingleObject(process.hProcess, 300000) == WAIT_OBJECT_0 && GetExitCodeProcess(process.hProcess, &code))
            result.exitCode = (int)code;
        else
            TerminateProcess(process.hProcess, 255);
        CloseHandle(process.hProcess);
    }
    for (HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
#else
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
#endif
    result.errors = ReadText(errPath);
    result.output = ReadText(outPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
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
