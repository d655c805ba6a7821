// The installed program (cmake --install into a staging folder, as a package
// build does): every file in its place, and the program run from a working
// folder that has nothing to do with it draws what the build tree's draws.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/png_reader.h"
#include "support/run.h"

namespace fs = std::filesystem;
using namespace support;

namespace {

class Installed : public ::testing::Test {
protected:
    static TempDir* stage;  // DESTDIR, with the prefix /usr
    static RunResult install;

    static void SetUpTestSuite() {
        stage = new TempDir;
        install = RunProgram({"--install", fs::path(VORPALINE_PROGRAM).parent_path().string(), "--prefix", "/usr"},
                             {.program = VORPALINE_CMAKE, .environment = {{"DESTDIR", stage->path()}}});
    }
    static void TearDownTestSuite() {
        delete stage;
        stage = nullptr;
    }
    void SetUp() override { ASSERT_EQ(install.exitCode, 0) << install.output << install.errors; }

    static std::string Usr(const std::string& path) { return *stage / ("usr/" + path); }
};

TempDir* Installed::stage = nullptr;
RunResult Installed::install;

TEST_F(Installed, EveryFileIsInItsPlace) {
    const char* const files[] = {
        "games/vorpaline",
        "share/games/vorpaline/default.pal",
        "share/games/vorpaline/title.spr",
        "share/games/vorpaline/end.spr",
        "share/games/vorpaline/bricks.spr",
        "share/games/vorpaline/fire.spr",
        "share/games/vorpaline/earth.spr",
        "share/games/vorpaline/sphere.msh",
        "share/games/vorpaline/Ombrelune.mp3",
        "share/man/man6/vorpaline.6",
        "share/applications/vorpaline.desktop",
        "share/icons/hicolor/48x48/apps/vorpaline.png",
        "share/icons/hicolor/64x64/apps/vorpaline.png",
        "share/icons/hicolor/128x128/apps/vorpaline.png",
        "share/icons/hicolor/256x256/apps/vorpaline.png",
        "share/metainfo/org.vorpaline.vorpaline.metainfo.xml",
        "share/doc/vorpaline/README.md",
        "share/doc/vorpaline/LICENSE",
    };
    for (const char* file : files) EXPECT_TRUE(fs::is_regular_file(Usr(file))) << file;
    // Each icon is the size its folder says.
    for (int size : {48, 64, 128, 256}) {
        PngImage icon;
        std::string why;
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        ASSERT_TRUE(ReadPalettePng(ReadBytes(Usr("share/icons/hicolor/" + name + "/apps/vorpaline.png")), icon, why))
            << name << ": " << why;
        EXPECT_EQ(icon.width, (uint32_t)size);
        EXPECT_EQ(icon.height, (uint32_t)size);
    }
}

// The colours of a palette PNG's pixels, three bytes each.
std::vector<uint8_t> Colours(const std::string& path) {
    PngImage image;
    std::string why;
    EXPECT_TRUE(ReadPalettePng(ReadBytes(path), image, why)) << path << ": " << why;
    std::vector<uint8_t> colours;
    for (uint8_t index : image.indices)
        for (int c = 0; c < 3; c++) colours.push_back((size_t)index * 3 + c < image.palette.size() ? image.palette[index * 3 + c] : 0);
    return colours;
}

TEST_F(Installed, RunFromAnUnrelatedFolderItDrawsWhatTheBuildTreeDraws) {
    TempDir elsewhere;
    const RunResult installed = RunProgram({"--png", "46.5:globe.png"},
                                           {.program = Usr("games/vorpaline"), .directory = elsewhere.path()});
    EXPECT_EQ(installed.exitCode, 0) << installed.errors;
    const RunResult built = RunProgram({"--png", "46.5:" + (elsewhere / "built.png")});
    EXPECT_EQ(built.exitCode, 0) << built.errors;
    const std::vector<uint8_t> picture = Colours(elsewhere / "globe.png");
    EXPECT_EQ(picture.size(), 640u * 400u * 3u);
    EXPECT_TRUE(picture == Colours(elsewhere / "built.png"));
    const RunResult version = RunProgram({"--version"}, {.program = Usr("games/vorpaline"), .directory = "/"});
    EXPECT_EQ(version.output, "vorpaline " VORPALINE_VERSION "\n");
}

}  // namespace

namespace {

// The first line of a file.
std::string FirstLine(const std::string& path) {
    const std::string text = ReadText(path);
    return text.substr(0, text.find('\n'));
}

// What says the version besides the program: the package's changelog, the
// manual page's header and the metainfo's latest release (the first listed).
TEST(Version, ThePackageTheManualPageAndTheMetainfoCarryTheProjectsVersion) {
    const std::string version = VORPALINE_VERSION;
    EXPECT_EQ(FirstLine(SourcePath("debian/changelog")).rfind("vorpaline (" + version + ") ", 0), 0u);
    EXPECT_NE(FirstLine(SourcePath("docs/vorpaline.6")).find("\"vorpaline " + version + "\""), std::string::npos);
    const std::string metainfo = ReadText(SourcePath("desktop/org.vorpaline.vorpaline.metainfo.xml"));
    const size_t release = metainfo.find("<release ");
    ASSERT_NE(release, std::string::npos);
    EXPECT_NE(metainfo.substr(release, metainfo.find('>', release) - release).find("version=\"" + version + "\""),
              std::string::npos)
        << metainfo.substr(release, 60);
}

}  // namespace
