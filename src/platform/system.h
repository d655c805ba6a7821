// system.h - directory creation and the "pause" command.
#pragma once
#include "platform/wintypes.h"

#ifndef _WIN32
// Creates one directory; false if it could not be made (for example it
// exists). On Windows this is Windows' own.
BOOL CreateDirectoryA(const char* path, void* securityAttributes);
#endif

// The command interpreter's "pause": "Press any key to continue . . ." and a
// wait for one key where a person can answer; returns at once where nobody
// can (a headless run, no terminal).
void RunPauseCommand();

// Opens /dev/null onto each of standard input, output and error that is
// closed, so that no file the program opens later takes their numbers (and
// gets the program's messages written into it). Called first thing.
void GuardStandardStreams();
