// screenshot.h - writes what the console shows as an RTF document.
#pragma once
#include <string>

// Reads the 80 x 50 cells back from the console and writes them as a new
// file at path, or, when that name is taken, at the first free "NAME-2.rtf",
// "NAME-3.rtf"...: a screenshot never replaces a file. The document is
// written to a hidden temporary in the same directory (never through a
// symbolic link) and renamed only when every write and the close succeeded.
// False, with nothing left behind and the reason in problem, otherwise.
bool SaveScreenshot(const char* path, std::string* problem = nullptr);
