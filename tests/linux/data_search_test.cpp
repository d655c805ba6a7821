// Where the program finds its data, run as a user would from a working folder
// of its own: the five places in their order, the loaders reading from the
// one chosen, and the one line that lists the places when none holds the data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run.h"

namespace fs = std::filesystem;
using namespace support;

namespace {

const char* const DATA_FILES[] = {"default.pal", "title.spr", "end.spr", "bricks.spr",
                                  "fire.spr",    "earth.spr", "sphere.msh", "Ombrelune.mp3"};

// A copy of the program installed as a package lays it out
// (PREFIX/games/vorpaline beside PREFIX/share/games/vorpaline), a working
// folder elsewhere, and a folder each for --data and VORPALINE_DATA.
class DataSearch : public ::testing::Test {
protected:
    TempDir root;
    std::string program = root / "prefix/games/vorpaline";
    std::string work = root / "work";
    // The places in the order they are searched.
    std::vector<std::string> places = {root / "given", root / "environment", root / "work/data",
                                       root / "prefix/share/games/vorpaline", root / "prefix/games/data"};

    void SetUp() override {
        fs::create_directories(root / "prefix/games");
        fs::copy_file(VORPALINE_PROGRAM, program);
        for (const std::string& place : places) fs::create_directories(place);
    }

    // Links to the repository's data files (all of them, or only the palette).
    static void Fill(const std::string& folder, bool paletteOnly = false) {
        for (const char* name : DATA_FILES) {
            fs::create_symlink(SourcePath("data/") + name, folder + "/" + name);
            if (paletteOnly) break;
        }
    }

    // A headless run of a tenth of a second loads every file; a run without
    // an option prints the loader's texts (the start-up failures).
    RunResult Render(std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--trace", root / "out.trace", "--seconds", "0.1"});
        return Run(args);
    }
    RunResult Run(const std::vector<std::string>& args = {}) {
        return RunProgram(args, {.program = program,
                                 .directory = work,
                                 .environment = {{"VORPALINE_DATA", places[1]}},
                                 .timeoutSeconds = 60});
    }
};

TEST_F(DataSearch, TheFirstPlaceHoldingThePaletteIsUsed) {
    const char* const steps[] = {"--data", "VORPALINE_DATA", "data/ in the working folder",
                                 "installed with the program", "data/ beside the program"};
    for (size_t step = 0; step < places.size(); step++) {
        SCOPED_TRACE(steps[step]);
        // The places before it hold nothing; the ones after it a palette
        // alone, which would fail start-up if the search went on to them.
        for (size_t i = 0; i < places.size(); i++) {
            fs::remove_all(places[i]);
            fs::create_directories(places[i]);
            if (i >= step) Fill(places[i], i > step);
        }
        fs::remove(root / "out.trace");
        RunResult r = Render({"--data", places[0]});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_GT(ReadBytes(root / "out.trace").size(), 8000u);
        // A folder the user named that was passed over is mentioned.
        const std::string passedOver = "vorpaline: --data " + places[0] + " holds no default.pal; using ";
        EXPECT_EQ(r.errors.find(passedOver) != std::string::npos, step > 0) << r.errors;
    }
}

TEST_F(DataSearch, TheLoadersReadFromTheChosenFolder) {
    // The installed folder holds the palette but no fire ramp: start-up
    // fails at the effects, naming the file where it looked for it.
    Fill(places[3]);
    fs::remove(places[3] + "/fire.spr");
    RunResult r = Run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Warning: Setting up effect failed.\n"), std::string::npos) << r.output;
    EXPECT_NE(r.errors.find(places[3] + "/fire.spr: cannot be opened"), std::string::npos) << r.errors;
}

TEST_F(DataSearch, NoPlaceHoldingTheDataListsThemAllInOneLine) {
    RunResult r = Run({"--data", places[0]});
    const std::string band = "VORPALINE is loading..." + std::string(80 - 23, ' ');
    EXPECT_EQ(r.output, band + "Setting up console graphics system... Failed\nPress any key to continue . . .\n" +
                            "Shutting down FMOD... OK!\n");
    EXPECT_EQ(r.exitCode, 1);
    const std::string line = "vorpaline: no data folder holds default.pal; looked in --data " + places[0] +
                             ", VORPALINE_DATA=" + places[1] + ", data/ in the working folder, " + places[3] +
                             " (installed with the program), " + places[4] + " (beside the program)\n";
    EXPECT_NE(r.errors.find(line), std::string::npos) << r.errors;
    // Then the loader names the file it could not open, as it always has.
    EXPECT_NE(r.errors.find("data/default.pal: cannot be opened"), std::string::npos) << r.errors;
}

}  // namespace
