// pty.h - a procedure of the test run in a child process whose controlling
// terminal and standard streams are a fresh 80 x 50 pseudo-terminal; the test
// plays the terminal: it reads what the child writes and types keys.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

namespace support {

struct PtyChild {
    pid_t pid = -1;
    int master = -1;
    std::string output;  // everything read from the terminal so far
    int status = 0;
    bool finished = false;

    // Reads what the child wrote for up to ms milliseconds, or until it has
    // written something containing `until`.
    void Read(int ms, const std::string& until = "");
    void Type(const std::string& bytes);
    // Reads on until the child ends; after ms milliseconds it is killed.
    void Wait(int ms = 5000);
    // The terminal's modes as the child left them (master and slave share them).
    bool Echoes() const;
    bool Cooked() const;  // canonical input, echo and signals, as a shell wants it
    int ExitCode() const;  // -1 if it did not exit
    ~PtyChild();
};

// Starts body in the child (its return value is the exit code), with TERM
// set to `term` and COLORTERM unset. False if no pseudo-terminal can be had.
bool SpawnOnPty(PtyChild& child, const std::function<int()>& body, const char* term = "xterm-256color");

}  // namespace support
