// The committed data files: what the effects rely on, and that the picture
// tools still make them byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "assets/mesh.h"
#include "assets/sprite.h"
#include "colour/palette.h"
#include "platform/console_colours.h"
#include "support/files.h"
#include "support/run.h"

using namespace support;

namespace {

std::string DataPath(const std::string& name) { return SourcePath("data/" + name); }

int Grey(int index) {
    uint32_t c = PaletteRGB[index];
    return (int)((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3;
}

struct DataFiles : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(LoadPaletteFile(DataPath("default.pal").c_str())); }
    void TearDown() override { ReleasePalette(); }
    static Sprite Load(const char* name) {
        Sprite s{};
        EXPECT_TRUE(LoadSprite(DataPath(name).c_str(), s)) << name;
        return s;
    }
};

TEST_F(DataFiles, PaletteHoldsEveryShadeColourOnceWithItsCell) {
    // Every colour a space, a shade or a full block can show, rounded to nearest.
    std::set<uint32_t> reachable;
    const int quarters[] = {0, 1, 2, 3, 4};
    for (int q : quarters)
        for (int f = 0; f < 16; f++)
            for (int b = 0; b < 16; b++) {
                const ConsoleRGB &F = CONSOLE_COLOURS[f], &B = CONSOLE_COLOURS[b];
                auto mix = [q](int fg, int bg) { return (uint32_t)((fg * q + bg * (4 - q) + 2) / 4); };
                reachable.insert(mix(F.red, B.red) << 16 | mix(F.green, B.green) << 8 | mix(F.blue, B.blue));
            }
    std::set<uint32_t> seen;
    for (int i = 0; i < PaletteCount; i++) {
        int glyph = (uint8_t)PaletteCells[i].Char.AsciiChar, attribute = PaletteCells[i].Attributes;
        int q = glyph == ' ' ? 0 : glyph == 176 ? 1 : glyph == 177 ? 2 : glyph == 178 ? 3 : glyph == 219 ? 4 : -1;
        ASSERT_GE(q, 0) << "entry " << i << " glyph " << glyph;
        ASSERT_LE(attribute, 0xFF);
        const ConsoleRGB &F = CONSOLE_COLOURS[attribute & 15], &B = CONSOLE_COLOURS[attribute >> 4];
        auto mix = [q](int fg, int bg) { return (uint32_t)((fg * q + bg * (4 - q) + 2) / 4); };
        EXPECT_EQ(PaletteRGB[i], mix(F.red, B.red) << 16 | mix(F.green, B.green) << 8 | mix(F.blue, B.blue)) << i;
        EXPECT_TRUE(seen.insert(PaletteRGB[i]).second) << "colour of entry " << i << " repeats";
    }
    EXPECT_EQ(seen, reachable);
    // A cleared cell is entry 0: black.
    EXPECT_EQ(PaletteCells[0].Char.AsciiChar, ' ');
    EXPECT_EQ(PaletteCells[0].Attributes, 0);
    EXPECT_EQ(PaletteRGB[0], 0u);
    // The cube keeps, in each of its cells, the palette colour nearest the cell's centre.
    for (int i = 0; i < PaletteCount; i++) {
        uint32_t c = PaletteRGB[i];
        int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
        int kept = ColourCube[r >> 4][g >> 4][b >> 4];
        auto centre = [](uint32_t k) {
            int r = k >> 16 & 0xFF, g = k >> 8 & 0xFF, b = k & 0xFF;
            return abs(r - ((r >> 4) * 16 + 8)) + abs(g - ((g >> 4) * 16 + 8)) + abs(b - ((b >> 4) * 16 + 8));
        };
        EXPECT_LE(centre(PaletteRGB[kept]), centre(c)) << i;
    }
}

TEST_F(DataFiles, SpritesHaveTheSizesAndCellsTheirUsersNeed) {
    struct Case {
        const char* name;
        int width, height;
        bool transparent;  // may hold -2
    } cases[] = {
        {"title.spr", 80, 50, false}, {"end.spr", 50, 46, true},   {"bricks.spr", 64, 64, false},
        {"fire.spr", 64, 1, false},   {"earth.spr", 128, 64, false},
    };
    for (const Case& c : cases) {
        Sprite s = Load(c.name);
        EXPECT_EQ(s.width, c.width) << c.name;
        EXPECT_EQ(s.height, c.height) << c.name;
        for (int i = 0; i < s.width * s.height; i++) {
            int v = s.cells[i];
            ASSERT_TRUE(IsPaletteIndex(v) || (c.transparent && v == TRANSPARENT_INDEX)) << c.name << " cell " << i;
        }
        ReleaseSprite(s);
    }
}

TEST_F(DataFiles, EndPictureIsOpaqueInsideAndTransparentAround) {
    Sprite s = Load("end.spr");
    auto at = [&](int x, int y) { return s.cells[y * s.width + x]; };
    // At most 50 x 48 and drawn at (15, 2): it must stay on screen.
    EXPECT_LE(15 + s.width, 80);
    EXPECT_LE(2 + s.height, 50);
    for (int x = 0; x < s.width; x++) EXPECT_EQ(at(x, 0), TRANSPARENT_INDEX) << x;
    for (int x = 0; x < s.width; x++) EXPECT_EQ(at(x, s.height - 1), TRANSPARENT_INDEX) << x;
    for (int y = s.height / 4; y < s.height * 3 / 4; y++)
        for (int x = 1; x < s.width - 1; x++) EXPECT_NE(at(x, y), TRANSPARENT_INDEX) << x << "," << y;
    ReleaseSprite(s);
}

TEST_F(DataFiles, FireRampRunsFromBlackToNearWhiteInSmallSteps) {
    Sprite s = Load("fire.spr");
    EXPECT_EQ(PaletteRGB[s.cells[0]], 0u);
    EXPECT_GE(Grey(s.cells[63]), 224);
    for (int v = 1; v < 64; v++) {
        EXPECT_GE(Grey(s.cells[v]), Grey(s.cells[v - 1])) << v;  // never darker
        EXPECT_LE(Grey(s.cells[v]) - Grey(s.cells[v - 1]), 24) << v;  // no jumps
    }
    ReleaseSprite(s);
}

TEST_F(DataFiles, BricksTileBothWaysWithDarkMortarUnderMidBrightFaces) {
    Sprite s = Load("bricks.spr");
    // Grey mortar exactly along the course lines (every fourth row), red joints
    // every sixteenth column (shifted by eight every other course): 16 courses
    // and 4 bricks a course, so the pattern runs on across both edges. The
    // mortar sits at least four grey-filter levels (grey >> 4) below every brick
    // face, so the courses read through the grey filter; the faces stay mid to
    // bright, since the tunnel darkens them with depth.
    int mortarLevel = 0, faceLevel = 15, jointGrey = 0, faceGrey = 255;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            int index = s.cells[y * 64 + x];
            uint32_t c = PaletteRGB[index];
            int r = c >> 16 & 0xFF, b = c & 0xFF;
            bool mortar = y % 4 == 3, joint = !mortar && (x + 64 - 8 * (y / 4 % 2)) % 16 == 15;
            EXPECT_EQ(abs(r - b) < 48, mortar) << x << "," << y;
            if (mortar) mortarLevel = std::max(mortarLevel, Grey(index) >> 4);
            else if (joint) jointGrey = std::max(jointGrey, Grey(index));
            else faceLevel = std::min(faceLevel, Grey(index) >> 4), faceGrey = std::min(faceGrey, Grey(index));
        }
    EXPECT_GE(faceLevel - mortarLevel, 4);
    EXPECT_LT(jointGrey, faceGrey);
    EXPECT_GE(faceGrey, 80);
    ReleaseSprite(s);
}

TEST(DataSphere, IsAUnitNormalledSphereThatFitsTheView) {
    Mesh m{0, nullptr};
    ASSERT_TRUE(LoadMesh(DataPath("sphere.msh").c_str(), m));
    ASSERT_GT(m.triangleCount, 100);
    ASSERT_LT(m.triangleCount, 2000);
    double radius = std::sqrt(m.vertices[0].x * m.vertices[0].x + m.vertices[0].y * m.vertices[0].y +
                              m.vertices[0].z * m.vertices[0].z);
    EXPECT_LT(radius, 128);  // the projection needs Z + D > 0 at D = 128
    for (int i = 0; i < m.triangleCount * 3; i++) {
        const MeshVertex& v = m.vertices[i];
        double n = std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz);
        ASSERT_NEAR(n, 1, 1e-6) << i;
        EXPECT_NEAR(v.x, radius * v.nx, 1e-4) << i;
        EXPECT_NEAR(v.y, radius * v.ny, 1e-4) << i;
        EXPECT_NEAR(v.z, radius * v.nz, 1e-4) << i;
        EXPECT_GE(v.u, 0);
        EXPECT_LE(v.u, 1);
        EXPECT_NEAR(v.v, std::acos(v.nz) / M_PI, 1e-6) << "north (+z) is the top of the texture";
        if (v.nx * v.nx + v.ny * v.ny > 1e-6) {  // off the poles, u is the longitude from -180
            EXPECT_NEAR(std::fmod(v.u + 0.5, 1.0), std::fmod(std::atan2(v.ny, v.nx) / (2 * M_PI) + 1, 1.0), 1e-6)
                << i;
        }
    }
    for (int t = 0; t < m.triangleCount; t++) {  // no triangle jumps across the seam
        double lo = 2, hi = -1;
        for (int k = 0; k < 3; k++) lo = std::fmin(lo, m.vertices[3 * t + k].u), hi = std::fmax(hi, m.vertices[3 * t + k].u);
        EXPECT_LT(hi - lo, 0.1) << t;
    }
    free(m.vertices);
}

// Runs the picture tools, built next to the demo, into a directory of their own.
struct DataTools : ::testing::Test {
    TempDir dir;
    int Run(const std::string& tool, const std::vector<std::string>& args) {
        RunResult result = RunProgram(args, {.program = BuildPath(tool)});
        EXPECT_EQ(result.exitCode, 0) << tool << ": " << result.errors;
        return result.exitCode;
    }
    void ExpectSame(const std::string& name) {
        std::vector<uint8_t> made = ReadBytes(dir / name);
        EXPECT_FALSE(made.empty()) << name;
        EXPECT_TRUE(made == ReadBytes(DataPath(name))) << name << " differs from what the tools make now";
    }
};

TEST_F(DataTools, RemakeTheCommittedFiles) {
    const std::string pal = dir / "default.pal";
    ASSERT_EQ(Run("make_palette", {pal}), 0);
    ExpectSame("default.pal");
    ASSERT_EQ(Run("make_pictures", {pal, dir.path(), "title", "end", "bricks", "fire"}), 0);
    for (const char* name : {"title.spr", "end.spr", "bricks.spr", "fire.spr"}) ExpectSame(name);
    ASSERT_EQ(Run("make_sphere", {dir / "sphere.msh"}), 0);
    ExpectSame("sphere.msh");
}

// Needs xplanet-images and imagemagick (scripts/install-deps.sh test).
TEST_F(DataTools, RemakeTheEarth) {
    ASSERT_TRUE(FileExists("/usr/share/xplanet/images/earth.jpg")) << "xplanet-images is not installed";
    ASSERT_EQ(Run("make_pictures", {DataPath("default.pal"), dir.path(), "earth"}), 0);
    ExpectSame("earth.spr");
}

}  // namespace
