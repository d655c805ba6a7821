// run.cpp - RunProgram on Windows (support/linux/run.cpp has the POSIX one).
//
// The program gets a console of its own with no window (CREATE_NO_WINDOW),
// as a program started from a console has one, while its standard streams
// are files: standard input holds RunOptions::input (or nothing), standard
// output and error are read back when it has ended. Under wine, where the
// test program itself has no console, this is what lets the program's
// console calls work. A program still running at the time limit is ended.
#include "support/run.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <map>

#include "support/files.h"

namespace support {

namespace {

// An argument as the C runtime's command-line parser reads it back.
std::string Quoted(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

// This process's environment with `changes` made, as CreateProcess takes it.
std::string EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::map<std::string, std::string> variables;
    if (char* block = GetEnvironmentStringsA()) {
        for (const char* entry = block; *entry; entry += strlen(entry) + 1) {
            const char* equals = strchr(entry + 1, '=');  // names like "=C:" start with one
            if (equals) variables[std::string(entry, equals - entry)] = equals + 1;
        }
        FreeEnvironmentStringsA(block);
    }
    for (const auto& [name, value] : changes) variables[name] = value;
    std::string out;
    for (const auto& [name, value] : variables) out += name + "=" + value + '\0';
    return out + '\0';
}

HANDLE OpenInherited(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& args, const RunOptions& options) {
    RunResult result;
    // Files of their own each run: Windows may hold the last run's for a
    // moment after they are removed.
    static int runs = 0;
    const std::string prefix = ProcessTempDir() / ("run" + std::to_string(++runs) + "_");
    WriteFile(prefix + "in", options.input.value_or(""));
    HANDLE in = OpenInherited(prefix + "in", false);
    HANDLE out = OpenInherited(prefix + "out", true);
    HANDLE err = OpenInherited(prefix + "err", true);

    std::string command = Quoted(options.program);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    std::string environment = EnvironmentBlock(options.environment);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    const bool started = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                         CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        environment.data(), options.directory.c_str(), &startup, &process);
    for (HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!started) {
        ADD_FAILURE() << "cannot start " << command << " (error " << GetLastError() << ")";
        return result;
    }
    CloseHandle(process.hThread);
    const DWORD waited = WaitForSingleObject(process.hProcess, (DWORD)options.timeoutSeconds * 1000);
    DWORD code = 0;
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 255);
        WaitForSingleObject(process.hProcess, 5000);
        result.timedOut = true;
        ADD_FAILURE() << command << " was still running after " << options.timeoutSeconds << " s and was ended";
    } else if (GetExitCodeProcess(process.hProcess, &code)) {
        result.exitCode = (int)code;
    }
    CloseHandle(process.hProcess);
    result.output = ReadText(prefix + "out");
    result.errors = ReadText(prefix + "err");
    return result;
}

}  // namespace support
