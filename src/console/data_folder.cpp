// data_folder.cpp - the data folder and the paths in it.
#include "console/data_folder.h"

static std::string Folder = DEFAULT_DATA_FOLDER;

void SetDataFolder(const std::string& folder) { Folder = folder; }

const std::string& DataFolder() { return Folder; }

std::string DataPath(const char* name) {
    if (Folder.empty()) return name;
    const char last = Folder.back();
    return last == '/' || last == '\\' ? Folder + name : Folder + "/" + name;
}
