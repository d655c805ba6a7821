// system.h - directory creation and the "pause" command.
#pragma once
#include "platform/wintypes.h"

// Creates one directory; false if it could not be made (for example it exists).
BOOL CreateDirectoryA(const char* path, void* securityAttributes);

// "Press any key to continue . . ." and a wait for one key where a person can
// answer; returns at once where nobody can.
void RunPauseCommand();
