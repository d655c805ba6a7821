// data_folder.h - the one folder every data file is read from.
//
// Each loader names its file through DataPath, so that the folder chosen at
// start-up (driver/data_search.h) serves the palette, the sprites, the mesh
// and the soundtrack alike. Until one is chosen it is "data", relative to the
// working folder.
#pragma once
#include <string>

inline constexpr const char DEFAULT_DATA_FOLDER[] = "data";

void SetDataFolder(const std::string& folder);
const std::string& DataFolder();
// The folder and name joined with '/' (which Windows takes too).
std::string DataPath(const char* name);
