// globe_test.cpp - the globe: projection and lighting of single vertices,
// the frame and its angle updates, set-up checks and release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "globe/globe.h"
#include "support/cells.h"
#include "support/data_files.h"
#include "support/files.h"
#include "support/globe_sphere.h"
#include "support/grey_palette.h"

namespace {

using support::CopyBackBuffer;
using support::SameFrame;
using support::SpriteFileBytes;

MeshVertex Vertex(double x, double y, double z, double nx, double ny, double nz) {
    return MeshVertex{x, y, z, 0.25, 0.75, nx, ny, nz};
}

// Two halves, 8 x 4 cells: white (255) for u < 0.5, index 1 beyond, whose
// every shade is 0 or 1 while white's stay above 20 down to level 230.
int HalfTexel(int i) { return (i % 8) < 4 ? 255 : 1; }

std::string HalvesTexture() {
    std::vector<int> cells;
    for (int i = 0; i < 32; i++) cells.push_back(HalfTexel(i));
    return SpriteFileBytes(8, 4, cells);
}

std::string SphereFile(double radius) {
    Mesh sphere = MakeSphereMesh(radius, 12, 24);
    std::string text = MeshFileText(sphere);
    free(sphere.vertices);
    return text;
}


class Globe : public GreyPaletteTest {
protected:
    support::TempDir dir;

    void SetUp() override {
        GreyPaletteTest::SetUp();
        GlobeSpinAngle = GlobeNodAngle = GlobeLightAngle = 0;
    }
    void TearDown() override {
        ReleaseGlobe();
        GreyPaletteTest::TearDown();
    }
    std::string File(const std::string& name, const std::string& bytes) {
        std::string path = dir / name;
        EXPECT_TRUE(support::WriteFile(path, bytes));
        return path;
    }
    // Set-up from two files; the message on standard error, if any, into message.
    bool Setup(const std::string& texture, const std::string& mesh, std::string* message = nullptr) {
        testing::internal::CaptureStderr();
        bool ok = SetupGlobeFrom(texture.c_str(), mesh.c_str());
        std::string err = testing::internal::GetCapturedStderr();
        if (message) *message = err;
        return ok;
    }
};

TEST_F(Globe, FirstCallProjectsAndLightsVertices) {
    GlobeView view = ComputeGlobeView(0, 0, 0);
    EXPECT_EQ(view.distance, 256);
    EXPECT_EQ(view.lightX, 0);
    EXPECT_EQ(view.lightY, 0);
    EXPECT_EQ(view.lightZ, -1);

    struct Case {
        MeshVertex vertex;
        int column, row;
        double depth;
        int level;
    };
    const Case cases[] = {
        {Vertex(10, 0, 0, 1, 0, 0), 40, 25, -10, 0},     // facing the viewer and the light
        {Vertex(0, 10, 0, 0, 1, 0), 51, 25, 0, 230},     // right edge: 11.25 columns, level 255 held at 230
        {Vertex(0, 0, 10, 0, 0, 1), 40, 15, 0, 230},     // north pole up
        {Vertex(0, -10, 0, 0, -1, 0), 28, 25, 0, 230},   // 28.75 truncated
        {Vertex(0, 0, -10, 0, 0, -1), 40, 35, 0, 230},   // south pole down
        {Vertex(-10, 0, 0, -1, 0, 0), 40, 25, 10, 230},  // facing away from the light: 510 held at 230
        {Vertex(0, 0, 0, 0.6, 0, 0), 40, 25, 0, 102},    // 255 - truncate(153.0)
    };
    for (const Case& c : cases) {
        ScreenVertex s = ProjectGlobeVertex(c.vertex, view);
        SCOPED_TRACE(testing::Message() << "vertex " << c.vertex.x << "," << c.vertex.y << "," << c.vertex.z);
        EXPECT_EQ(s.column, c.column);
        EXPECT_EQ(s.row, c.row);
        EXPECT_EQ(s.depth, c.depth);
        EXPECT_EQ(s.level, c.level);
        EXPECT_EQ(s.u, 0.25);
        EXPECT_EQ(s.v, 0.75);
    }
}

TEST_F(Globe, SpinNodAndLightFollowTheRotationConvention) {
    const double pi = 3.14159265358979323846;
    // A quarter turn of spin brings the +x side to the left edge.
    ScreenVertex front = ProjectGlobeVertex(Vertex(10, 0, 0, 1, 0, 0), ComputeGlobeView(pi / 2, 0, 0));
    EXPECT_EQ(front.column, 28);
    EXPECT_EQ(front.row, 25);
    // A small spin moves it left at once.
    EXPECT_LT(ProjectGlobeVertex(Vertex(10, 0, 0, 1, 0, 0), ComputeGlobeView(0.2, 0, 0)).column, 40);
    // A nod of a quarter turn tips the north pole away from the viewer.
    EXPECT_NEAR(ProjectGlobeVertex(Vertex(0, 0, 10, 0, 0, 1), ComputeGlobeView(0, pi / 2, 0)).depth, 10, 1e-12);
    // At light angle 2 pi: distance 128 and the light again straight on, so
    // the nearer globe is drawn larger.
    GlobeView closeView = ComputeGlobeView(0, 0, 2 * pi);
    EXPECT_EQ(closeView.distance, 128);
    EXPECT_NEAR(closeView.lightZ, -1, 1e-12);
    EXPECT_EQ(ProjectGlobeVertex(Vertex(0, 10, 0, 0, 1, 0), closeView).column, 62);  // 10 / 128 * 288 = 22.5
    // A quarter of the light's swing: the light comes from the viewer's left.
    GlobeView side = ComputeGlobeView(0, 0, pi / 4);
    EXPECT_LT(side.lightX, -0.9);
    EXPECT_NEAR(side.lightX * side.lightX + side.lightY * side.lightY + side.lightZ * side.lightZ, 1, 1e-15);
    EXPECT_EQ(ProjectGlobeVertex(Vertex(0, -10, 0, 0, -1, 0), side).level, 255 - (int)(255 * -side.lightX));
}

TEST_F(Globe, FrameUsesTheAnglesFromBeforeItsUpdate) {
    std::string texture = File("halves.spr", HalvesTexture()), mesh = File("sphere.msh", SphereFile(20));
    ASSERT_TRUE(Setup(texture, mesh));

    GlobeEffect(1800);
    std::vector<Cell> first = CopyBackBuffer();
    EXPECT_NEAR(GlobeSpinAngle, 1.0, 1e-12);
    EXPECT_EQ(GlobeNodAngle, -sin(0.1 * GlobeSpinAngle));
    EXPECT_EQ(GlobeLightAngle, 2.25);

    // The frame just drawn is the one of the angles 0.
    ResetRasterFrame();
    std::vector<PaletteIndex> cells(32);
    for (int i = 0; i < 32; i++) cells[i] = (PaletteIndex)HalfTexel(i);
    Mesh sphere = {0, nullptr};
    ASSERT_TRUE(LoadMesh(mesh.c_str(), sphere));
    DrawGlobe(sphere, Sprite{8, 4, cells.data()}, 0, 0, 0);
    free(sphere.vertices);
    EXPECT_TRUE(SameFrame(first, CopyBackBuffer()));

    // Elapsed 0 draws the new angles, again and again, and changes nothing.
    GlobeEffect(0);
    std::vector<Cell> second = CopyBackBuffer();
    std::vector<double> depths(DepthBuffer, DepthBuffer + SCREEN_CELLS);
    double spin = GlobeSpinAngle, nod = GlobeNodAngle, light = GlobeLightAngle;
    EXPECT_FALSE(SameFrame(first, second));
    GlobeEffect(0);
    EXPECT_TRUE(SameFrame(second, CopyBackBuffer()));
    EXPECT_EQ(depths, std::vector<double>(DepthBuffer, DepthBuffer + SCREEN_CELLS));
    EXPECT_EQ(GlobeSpinAngle, spin);
    EXPECT_EQ(GlobeNodAngle, nod);
    EXPECT_EQ(GlobeLightAngle, light);
}

TEST_F(Globe, DepthBufferHidesTheFarSide) {
    std::string texture = File("halves.spr", HalvesTexture()), mesh = File("sphere.msh", SphereFile(20));
    ASSERT_TRUE(Setup(texture, mesh));
    GlobeEffect(0);
    // The centre faces the viewer and the light: u near 0, the white half,
    // nearly unshaded. The far side (u near 0.5, the dark half) is drawn
    // later in mesh order but lies behind it.
    EXPECT_GT(CellIndex(42, 25), 200);
    EXPECT_LT(DepthBuffer[25 * 80 + 42], -19);
    // Towards the right limb u nears 0.25, still white though shaded; towards
    // the left limb u nears 0.75, the dark half.
    EXPECT_GT(CellIndex(60, 25), 1);
    EXPECT_LT(CellIndex(60, 25), CellIndex(42, 25));
    EXPECT_GE(CellIndex(20, 25), 0);
    EXPECT_LE(CellIndex(20, 25), 1);
    // Nothing outside the sphere's outline: 20 / 256 * 288 = 22.5 columns, 20 rows.
    EXPECT_FALSE(CellDrawn(40, 3));
    EXPECT_FALSE(CellDrawn(40, 46));
    EXPECT_FALSE(CellDrawn(10, 25));
    EXPECT_FALSE(CellDrawn(70, 25));
}

TEST_F(Globe, EmptyMeshClearsTheFrameAndStillAdvances) {
    // Without set-up the globe has no triangles.
    for (int i = 0; i < SCREEN_CELLS; i++) BackBuffer[i] = PaletteCells[255];
    for (double& d : DepthBuffer) d = -5;
    GlobeEffect(100);
    for (int i = 0; i < SCREEN_CELLS; i++) {
        ASSERT_EQ((uint8_t)BackBuffer[i].Char.AsciiChar, 32);
        ASSERT_EQ(BackBuffer[i].Attributes, 0);
        ASSERT_EQ(DepthBuffer[i], 1e10);
    }
    EXPECT_GT(GlobeSpinAngle, 0);
    EXPECT_EQ(GlobeLightAngle, 0.125);

    // A mesh file with no triangles loads and draws nothing too.
    std::string texture = File("halves.spr", HalvesTexture()), mesh = File("empty.msh", "[0]");
    ASSERT_TRUE(Setup(texture, mesh));
    GlobeEffect(100);
    for (int i = 0; i < SCREEN_CELLS; i++) ASSERT_EQ(BackBuffer[i].Attributes, 0);
}

TEST_F(Globe, SetupRefusesWhatTheGlobeCannotDraw) {
    const std::string goodTexture = File("halves.spr", HalvesTexture()), goodMesh = File("sphere.msh", SphereFile(20));
    struct Case {
        const char* name;
        std::string texture, mesh;
        const char* messagePart;  // nullptr: refused without a message of the globe's own
    };
    const Case cases[] = {
        {"texture 0 wide", File("narrow.spr", SpriteFileBytes(0, 4, {})), goodMesh, "width and a height"},
        {"texture 0 high", File("flat.spr", SpriteFileBytes(4, 0, {})), goodMesh, "width and a height"},
        {"transparent texel", File("holes.spr", SpriteFileBytes(2, 1, {5, -2})), goodMesh, "not a palette index"},
        {"texel beyond the palette", File("beyond.spr", SpriteFileBytes(2, 1, {256, 5})), goodMesh,
         "not a palette index"},
        {"vertex 128 units out", goodTexture, File("far.msh", "[1](0,0,128){0,0}(0,0,1)(1,0,0){0,0}(1,0,0)(0,1,0){0,0}(0,1,0)"),
         "127 units"},
        {"diagonal vertex beyond 127", goodTexture, File("diagonal.msh", "[1](74,74,74){0,0}(0,0,1)(1,0,0){0,0}(1,0,0)(0,1,0){0,0}(0,1,0)"),
         "127 units"},
        {"missing texture", dir / "absent.spr", goodMesh, nullptr},
        {"missing mesh", goodTexture, dir / "absent.msh", nullptr},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_FALSE(Setup(c.texture, c.mesh, &message)) << c.name;
        if (c.messagePart) {
            EXPECT_NE(message.find(c.messagePart), std::string::npos) << c.name << ": " << message;
            const std::string& file = std::string(c.messagePart) == "127 units" ? c.mesh : c.texture;
            EXPECT_NE(message.find(file), std::string::npos) << c.name << ": " << message;
        }
        // Whatever stayed loaded, the frame is safe and blank, and release is safe twice.
        GlobeEffect(0);
        for (int i = 0; i < SCREEN_CELLS; i++) ASSERT_EQ(BackBuffer[i].Attributes, 0) << c.name;
        ReleaseGlobe();
        ReleaseGlobe();
    }
    // A vertex exactly 127 units out is still accepted.
    EXPECT_TRUE(Setup(goodTexture, File("edge.msh", "[1](127,0,0){0,0}(1,0,0)(0,0,127){0,0}(0,0,1)(0,127,0){0,0}(0,1,0)")));
}

TEST_F(Globe, ReleaseFreesTheGlobeAndIsSafeWithoutSetupAndTwice) {
    auto drawnCells = [] {
        int drawn = 0;
        for (int i = 0; i < SCREEN_CELLS; i++) drawn += BackBuffer[i].Attributes != 0;
        return drawn;
    };
    ReleaseGlobe();
    ReleaseGlobe();
    std::string texture = File("halves.spr", HalvesTexture()), mesh = File("sphere.msh", SphereFile(20));
    ASSERT_TRUE(Setup(texture, mesh));
    GlobeEffect(0);
    EXPECT_GT(drawnCells(), 0);
    // Released, the globe has neither mesh nor texture left to draw.
    ReleaseGlobe();
    ReleaseGlobe();
    GlobeEffect(0);
    EXPECT_EQ(drawnCells(), 0);
}

}  // namespace

namespace {

// The demo's own files, with the demo's palette.
class GlobeData : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadPalette());
        GlobeSpinAngle = GlobeNodAngle = GlobeLightAngle = 0;
    }
    void TearDown() override {
        ReleaseGlobe();
        ReleasePalette();
    }
};

TEST_F(GlobeData, DemoFilesLoadAndFramesMatchProjectingEveryCorner) {
    // The globe projects each distinct vertex once per frame; the pictures must
    // be those of projecting every corner of every triangle.
    ASSERT_TRUE(SetupGlobe());
    Sprite texture = {0, 0, nullptr};
    Mesh mesh = {0, nullptr};
    ASSERT_TRUE(LoadSprite("data/earth.spr", texture));
    ASSERT_TRUE(LoadMesh("data/sphere.msh", mesh));
    ASSERT_GT(mesh.triangleCount, 0);
    for (int frame = 0; frame < 12; frame++) {
        double spin = GlobeSpinAngle, nod = GlobeNodAngle, light = GlobeLightAngle;
        GlobeEffect(frame * 97);
        std::vector<Cell> indexed = CopyBackBuffer();
        std::vector<double> indexedDepths(DepthBuffer, DepthBuffer + SCREEN_CELLS);
        ResetRasterFrame();
        DrawGlobe(mesh, texture, spin, nod, light);
        ASSERT_TRUE(SameFrame(indexed, CopyBackBuffer())) << "frame " << frame;
        ASSERT_EQ(indexedDepths, std::vector<double>(DepthBuffer, DepthBuffer + SCREEN_CELLS)) << "frame " << frame;
    }
    ReleaseSprite(texture);
    free(mesh.vertices);
}

}  // namespace
