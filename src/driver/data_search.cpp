// data_search.cpp - the data folder's places and the choice among them.
//
// Paths are put together as strings: the executable's folder comes in the
// system's own spelling (on Windows its ANSI code page, as the file calls
// take it), which a conversion could not always carry.
#include "driver/data_search.h"

#include <cstdio>

#include "colour/palette.h"
#include "console/data_folder.h"
#include "platform/files.h"

static bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The folder above `folder` ("/usr" for "/usr/games"); empty for a root or a bare name.
static std::string ParentFolder(std::string folder) {
    while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
    const size_t separator = folder.find_last_of("/\\");
    if (separator == std::string::npos || separator + 1 == folder.size()) return "";
    if (separator == 0) return "/";
    if (separator == 2 && folder[1] == ':') return folder.substr(0, 3);  // C:\games
    return folder.substr(0, separator);
}

static std::string Join(const std::string& folder, const char* name) {
    return folder.empty() || IsSeparator(folder.back()) ? folder + name : folder + "/" + name;
}

std::vector<DataPlace> DataPlaces(const std::string& option, const char* environment, const std::string& programFolder) {
    std::vector<DataPlace> places;
    if (!option.empty()) places.push_back({option, "--data " + option, true});
    if (environment && *environment)
        places.push_back({environment, std::string(DATA_ENVIRONMENT_VARIABLE) + "=" + environment, true});
    places.push_back({DEFAULT_DATA_FOLDER, std::string(DEFAULT_DATA_FOLDER) + "/ in the working folder"});
    if (!programFolder.empty()) {
        const std::string above = ParentFolder(programFolder);
        if (!above.empty()) {
            const std::string installed = Join(above, INSTALLED_DATA_FOLDER);
            places.push_back({installed, installed + " (installed with the program)"});
        }
        const std::string beside = Join(programFolder, DEFAULT_DATA_FOLDER);
        places.push_back({beside, beside + " (beside the program)"});
    }
    return places;
}

bool ChooseDataFolder(const std::vector<DataPlace>& places) {
    for (size_t i = 0; i < places.size(); i++) {
        if (!CanOpenDataFile(Join(places[i].folder, PALETTE_FILE_NAME).c_str())) continue;
        for (size_t j = 0; j < i; j++)
            if (places[j].asked)
                fprintf(stderr, "vorpaline: %s holds no %s; using %s\n", places[j].shown.c_str(), PALETTE_FILE_NAME,
                        places[i].shown.c_str());
        SetDataFolder(places[i].folder);
        return true;
    }
    std::string tried;
    for (const DataPlace& place : places) tried += (tried.empty() ? "" : ", ") + place.shown;
    fprintf(stderr, "vorpaline: no data folder holds %s; looked in %s\n", PALETTE_FILE_NAME, tried.c_str());
    SetDataFolder(DEFAULT_DATA_FOLDER);
    return false;
}
