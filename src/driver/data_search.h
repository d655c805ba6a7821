// data_search.h - finding the data folder wherever the program is started from.
//
// The places, in order: the folder given with --data, the one in the
// environment variable VORPALINE_DATA, data/ in the working folder (a run from
// the repository), the folder installed with the program (share/games/vorpaline
// beside the executable's bin/ or games/ folder: an installed or unpacked
// package, wherever it is) and data/ beside the executable (the Windows zip).
// The first that holds the palette file is used.
#pragma once
#include <string>
#include <vector>

// The installed data, from the folder above the executable's; cmake/install.cmake installs there.
inline constexpr const char INSTALLED_DATA_FOLDER[] = "share/games/vorpaline";
inline constexpr const char DATA_ENVIRONMENT_VARIABLE[] = "VORPALINE_DATA";

struct DataPlace {
    std::string folder;  // as the loaders will name it
    std::string shown;   // how the message names it: the folder and where it comes from
    bool asked = false;  // named by the user (--data, the environment)
};

// The places to look, in order; an option or variable that is empty or not
// given is left out, and so are the executable's when its folder is unknown.
std::vector<DataPlace> DataPlaces(const std::string& option, const char* environment, const std::string& programFolder);

// Makes the first place that holds the palette file the data folder (with a
// line on standard error for each folder the user asked for that was passed
// over) and returns true. When none holds it the data folder stays data/, so
// that start-up fails as it always has, standard error lists every place
// tried in one line, and the result is false.
bool ChooseDataFolder(const std::vector<DataPlace>& places);
