// screenshot.h - writes what the console shows as an RTF document.
#pragma once

// Reads the 80 x 50 cells back from the console and writes them to path.
// False, with nothing written, if the file cannot be opened.
bool SaveScreenshot(const char* path);
