// screenshot_test.cpp - SaveScreenshot's bytes for known screens, and its
// handling of paths.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/frame.h"
#include "console/screenshot.h"
#include "platform/console.h"
#include "support/cells.h"
#include "support/files.h"
#include "support/run.h"

namespace {

const std::string HEADER =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang2057{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 Courier New;}}\n"
    "{\\colortbl "
    "\\red0\\green0\\blue0;\\red0\\green0\\blue127;\\red0\\green127\\blue0;\\red0\\green127\\blue127;"
    "\\red127\\green0\\blue0;\\red127\\green0\\blue127;\\red127\\green127\\blue0;\\red127\\green127\\blue127;"
    "\\red127\\green127\\blue127;\\red127\\green127\\blue254;\\red127\\green254\\blue127;\\red127\\green254\\blue254;"
    "\\red254\\green127\\blue127;\\red254\\green127\\blue254;\\red254\\green254\\blue127;\\red254\\green254\\blue254;"
    "}\n{\\*\\generator VORPALINE;}\\viewkind4\\uc1\\pard\\f0\\fs12 ";

using support::MakeCell;

size_t Count(const std::string& s, const std::string& word) {
    size_t n = 0;
    for (size_t at = s.find(word); at != std::string::npos; at = s.find(word, at + 1)) n++;
    return n;
}

}  // namespace

class Screenshot : public ::testing::Test {
protected:
    support::TempDir dir;
    Cell Screen[SCREEN_CELLS];

    void SetUp() override { ConsoleOutput = GetStdHandle(STD_OUTPUT_HANDLE); }
    void Show(Cell c) {
        for (Cell& s : Screen) s = c;
        PresentBuffer(Screen);
    }
    std::string Save(const char* name = "shot.rtf") {
        std::string path = dir / name;
        EXPECT_TRUE(SaveScreenshot(path.c_str()));
        return support::ReadText(path);
    }
    // The picture text: what lies between the header and the closing brace.
    static std::string Picture(const std::string& file) {
        EXPECT_EQ(file.compare(0, HEADER.size(), HEADER), 0) << "header";
        EXPECT_EQ(file.back(), '}');
        return file.substr(HEADER.size(), file.size() - HEADER.size() - 1);
    }
};

TEST_F(Screenshot, OneRepeatedCellIsOneColourPairAnd4000Characters) {
    Show(MakeCell(177, 0x1E));
    std::string file = Save();
    std::string row;
    for (int x = 0; x < 80; x++) row += "\\u9618?";
    std::string expected = HEADER + "\\cf14 \\highlight1 ";
    for (int y = 0; y < 50; y++) expected += row + (y < 49 ? "\\par " : "");
    expected += "}";
    EXPECT_EQ(file, expected);
    EXPECT_EQ(Count(file, "\\u9618?"), 4000u);
    EXPECT_EQ(Count(file, "\\par "), 49u);
    EXPECT_EQ(Count(file, "\n"), 2u);
    EXPECT_EQ(Count(file, "\r"), 0u);
}

TEST_F(Screenshot, ClearedCellsAreBlackSpaces) {
    // As ClearFrame leaves them, and the all-zero cells of a screen never drawn.
    for (Cell c : {MakeCell(32, 0), MakeCell(0, 0)}) {
        Show(c);
        std::string picture = Picture(Save());
        EXPECT_EQ(picture.compare(0, 23, "\\cf0 \\highlight0 \\u32?\\"), 0) << picture.substr(0, 40);
        EXPECT_EQ(Count(picture, "\\u32?"), 4000u);
    }
}

TEST_F(Screenshot, OnlyTheChangedColourIsWritten) {
    Show(MakeCell(219, 0x1E));
    Screen[1] = MakeCell(219, 0x2E);   // background changes
    Screen[2] = MakeCell(219, 0x2F);   // foreground changes
    Screen[3] = MakeCell(219, 0x30);   // both change
    Screen[79] = MakeCell(176, 0x47);  // row 0 ends in another colour...
    // ...and row 1 starts in the colour of the rest: the control words carry on across rows.
    Screen[80] = MakeCell(176, 0x47);
    Screen[81] = MakeCell(176, 0x4F);  // high attribute byte bits beyond 7 never matter
    Screen[81].Attributes |= 0x0100;
    PresentBuffer(Screen);
    std::string picture = Picture(Save());
    std::string row0 = "\\cf14 \\highlight1 \\u9608?\\highlight2 \\u9608?\\cf15 \\u9608?\\cf0 \\highlight3 \\u9608?";
    row0 += "\\cf14 \\highlight1 ";
    for (int x = 4; x < 79; x++) row0 += "\\u9608?";
    row0 += "\\cf7 \\highlight4 \\u9617?\\par ";
    std::string row1 = "\\u9617?\\cf15 \\u9617?\\cf14 \\highlight1 \\u9608?";
    EXPECT_EQ(picture.substr(0, row0.size() + row1.size()), row0 + row1);
}

TEST_F(Screenshot, GlyphsGoThroughCodePage437) {
    const struct {
        int glyph, codePoint;
    } cases[] = {
        {0, 32},     {1, 9786},    {3, 9829},  {31, 9660},  {32, 32},    {65, 65},   {126, 126},
        {127, 8962}, {128, 199},   {155, 162}, {176, 9617}, {177, 9618}, {178, 9619}, {179, 9474},
        {196, 9472}, {219, 9608},  {220, 9604}, {223, 9600}, {224, 945},  {254, 9632}, {255, 160},
    };
    Show(MakeCell(32, 0x07));
    int n = 0;
    for (auto& c : cases) Screen[n++] = MakeCell(c.glyph, 0x07);
    // The character field's high byte is not part of the glyph.
    Screen[n++] = MakeCell(0xAB00 | 219, 0x07);
    PresentBuffer(Screen);
    std::string picture = Picture(Save());
    std::string expected = "\\cf7 \\highlight0 ";
    for (auto& c : cases) expected += "\\u" + std::to_string(c.codePoint) + "?";
    expected += "\\u9608?\\u32?";
    EXPECT_EQ(picture.substr(0, expected.size()), expected);
}

TEST_F(Screenshot, UnopenablePathCreatesNothing) {
    Show(MakeCell(178, 0x4C));
    std::string path = dir / "missing/shot.rtf";
    EXPECT_FALSE(SaveScreenshot(path.c_str()));
    EXPECT_EQ(dir.List(), std::vector<std::string>{}) << "the directory stays empty";
}

// Nothing already there is replaced or written through: a taken name gets
// the next free number, a link is left as it is, presses within one second
// (one name) each keep their picture.
TEST_F(Screenshot, NothingIsReplacedOrFollowed) {
    Show(MakeCell(178, 0x4C));
    std::string fresh = Save("fresh.rtf");
    const std::string junk(100000, 'x');
    ASSERT_TRUE(support::WriteFile(dir / "old.rtf", junk));
    ASSERT_EQ(symlink((dir / "elsewhere.txt").c_str(), (dir / "dangling.rtf").c_str()), 0);
    ASSERT_EQ(symlink((dir / "old.rtf").c_str(), (dir / "link.rtf").c_str()), 0);
    struct Case {
        const char* name;
        const char* savedAs;
    } cases[] = {
        {"old.rtf", "old-2.rtf"},
        {"old.rtf", "old-3.rtf"},
        {"dangling.rtf", "dangling-2.rtf"},
        {"link.rtf", "link-2.rtf"},
        {"noextension", "noextension"},
        {"noextension", "noextension-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem = "untouched";
        EXPECT_TRUE(SaveScreenshot((dir / c.name).c_str(), &problem));
        EXPECT_EQ(problem, "untouched");
        EXPECT_EQ(support::ReadText(dir / c.savedAs), fresh);
    }
    EXPECT_EQ(support::ReadText(dir / "old.rtf"), junk);
    struct stat info;
    EXPECT_NE(stat((dir / "elsewhere.txt").c_str(), &info), 0) << "the dangling link was followed";
    ASSERT_EQ(lstat((dir / "link.rtf").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    // Ten presses in one second: ten pictures.
    for (int i = 0; i < 10; i++) EXPECT_TRUE(SaveScreenshot((dir / "burst.rtf").c_str()));
    EXPECT_EQ(support::ReadText(dir / "burst.rtf"), fresh);
    for (int i = 2; i <= 10; i++) EXPECT_EQ(support::ReadText(dir / "burst-" + std::to_string(i) + ".rtf"), fresh) << i;
}

// A screenshot that cannot be written whole leaves nothing and says why.
TEST_F(Screenshot, FailedWritesLeaveNothingAndSayWhy) {
    Show(MakeCell(178, 0x4C));
    const std::string notADirectory = dir / "screenshots";
    ASSERT_TRUE(support::WriteFile(notADirectory, ""));
    std::string problem;
    EXPECT_FALSE(SaveScreenshot((notADirectory + "/shot.rtf").c_str(), &problem));
    EXPECT_EQ(problem, "cannot be written: Not a directory");
    unlink(notADirectory.c_str());

    // A disk that fills up half way (here a file size limit): every write
    // and the close are checked, and the part written is removed.
    const support::RunResult run = support::RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {2000, 2000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string why;
        const bool saved = SaveScreenshot((dir / "full.rtf").c_str(), &why);
        return !saved && why == "cannot be written: File too large" ? 0 : 1;
    });
    EXPECT_EQ(run.exitCode, 0) << "1: the screenshot claimed success, or said something else";
    EXPECT_EQ(dir.List(), std::vector<std::string>{}) << "the directory stays empty";
}
