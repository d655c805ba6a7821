// files.h - opening the data files the demo reads, and writing new files that
// appear whole or not at all.
#pragma once
#include <cstdio>
#include <string>

// Opens a data file for reading (bytes as they are). Null, after a line on
// standard error naming the file and the problem, when it cannot be opened
// (with the system's reason), is a directory, or is not a regular file: a
// named pipe or a device in a data file's place is refused at once instead
// of being waited on.
FILE* OpenDataFile(const char* path);

// Whether OpenDataFile would open the file, asked without a message (in
// looking for the data folder).
bool CanOpenDataFile(const char* path);

// A file written under a hidden temporary name in its destination's
// directory and given its name only when complete, so that a half-written
// file never appears and nothing already there is ever replaced.
struct NewFile {
    FILE* stream = nullptr;  // write here
    std::string path;        // the name asked for
    std::string temporary;   // the hidden name meanwhile; empty once published or discarded
};

// Creates the temporary (never through a symbolic link). False with the
// reason in problem when the directory cannot take it.
bool CreateNewFile(const char* path, NewFile& file, std::string& problem);

// Checks that every write and the close succeeded, then gives the file its
// name, or when that name is taken the first free "NAME-2.EXT",
// "NAME-3.EXT"... (published says which). False with the reason in problem,
// the temporary removed, when any of that fails.
bool PublishNewFile(NewFile& file, std::string& published, std::string& problem);

// Closes and removes the temporary.
void DiscardNewFile(NewFile& file);

// Makes the folder `path` (one level); true when it is there afterwards,
// made now or before. False with the system's reason in problem.
bool MakeFolder(const char* path, std::string& problem);

// The folder that holds the running program's executable, without a trailing
// separator (the installed program finds its data from there); empty where
// the system does not tell, as in the web build.
std::string ExecutableDirectory();
