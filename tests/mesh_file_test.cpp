// The mesh reader: axis swap, single precision, scanf-like matching, refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "assets/mesh.h"
#include "support/files.h"

namespace {

// Gives each test its own directory with a single mesh file in it, which every Write replaces. The
// vertices of a mesh returned by Load belong to the test, which gives them back with free().
struct MeshFile : ::testing::Test {
    support::TempDir dir;
    std::string Write(const std::string& text) {
        std::string path = dir / "m.msh";
        EXPECT_TRUE(support::WriteFile(path, text));
        return path;
    }
    Mesh Load(const std::string& text) {
        Mesh m{0, nullptr};
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has
        // to return a mesh. The mesh starts out as zero triangles and a null pointer.
        EXPECT_TRUE(LoadMesh(Write(text).c_str(), m));
        return m;
    }
};

// x, y, z, u, v, nx, ny, nz
std::vector<double> Fields(const MeshVertex& v) { return {v.x, v.y, v.z, v.u, v.v, v.nx, v.ny, v.nz}; }

// A record is a position in round brackets, texture coordinates in braces and a normal in round
// brackets, with nothing between them. R3 gathers the number forms to be accepted: signs, an
// exponent, and a point with no digits before or after it.
const char* R1 = "(1,2,3){0.25,0.5}(0,0,1)";
const char* R2 = "(4,5,6){0.75,1}(1,0,0)";
const char* R3 = "(-7,8e1,+9.5){2.,-.5}(0,1,0)";

TEST_F(MeshFile, SwapsTheSecondAndThirdAxes) {
    Mesh m = Load(std::string("[1]") + R1 + R2 + R3);
    ASSERT_EQ(m.triangleCount, 1);
    // The file's 1,2,3 becomes x 1, y 3, z 2, and the normal 0,0,1 becomes 0,1,0. The texture
    // coordinates keep their order.
    EXPECT_EQ(Fields(m.vertices[0]), (std::vector<double>{1, 3, 2, 0.25, 0.5, 0, 1, 0}));
    EXPECT_EQ(Fields(m.vertices[1]), (std::vector<double>{4, 6, 5, 0.75, 1, 1, 0, 0}));
    EXPECT_EQ(Fields(m.vertices[2]), (std::vector<double>{-7, 9.5, 80, 2, -0.5, 0, 0, 1}));
    free(m.vertices);
}

TEST_F(MeshFile, ValuesCarrySinglePrecisionOnly) {
    Mesh m = Load("[1](0.1,0.2,0.3){0.7,1e-3}(3.14159265358979,-0,1)" + std::string(R2) + R3);
    const MeshVertex& v = m.vertices[0];
    // The comparisons are exact on purpose: a number is rounded to float and then widened, so 0.1
    // in the file must differ from the double 0.1. The file's second number, 0.2, is looked for in
    // z because of the axis swap.
    EXPECT_EQ(v.x, (double)0.1f);
    EXPECT_NE(v.x, 0.1);
    EXPECT_EQ(v.z, (double)0.2f);
    EXPECT_EQ(v.y, (double)0.3f);
    EXPECT_EQ(v.u, (double)0.7f);
    EXPECT_EQ(v.v, (double)1e-3f);
    EXPECT_EQ(v.nx, (double)3.14159265358979f);
    free(m.vertices);
}

TEST_F(MeshFile, WhiteSpaceOnlyBeforeNumbers) {
    // Blanks, tabs and line breaks before any number are fine.
    Mesh m = Load("[ \n1]( 1,\t2,\n3){ 0.25,   0.5}(\r\n0, 0, 1)" + std::string(R2) + R3);
    EXPECT_EQ(Fields(m.vertices[0]), (std::vector<double>{1, 3, 2, 0.25, 0.5, 0, 1, 0}));
    EXPECT_EQ(Fields(m.vertices[2]), (std::vector<double>{-7, 9.5, 80, 2, -0.5, 0, 0, 1}));
    free(m.vertices);
}

// A vertex starts from the values of the one before, and a record overwrites them number by number
// until something fails to match. The cut record "(4,5,6){0.75" sets x 4, z 5, y 6 and u 0.75,
// while v stays 0.5 and the normal stays 0,1,0. In "(4,5e" only the 4 is stored; the characters of
// the bad number are used up, so the next record starts cleanly at R3's bracket.
TEST_F(MeshFile, AFailedMatchRepeatsTheLastValues) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<double> second, third;
    } cases[] = {
        {"a line break between records stops every later record", std::string("[1]") + R1 + "\n" + R2 + R3,
         {1, 3, 2, 0.25, 0.5, 0, 1, 0}, {1, 3, 2, 0.25, 0.5, 0, 1, 0}},
        {"a blank before a comma ends the record there; the comma is read next",
         std::string("[1]") + R1 + "(4 ,5,6){0.75,1}(1,0,0)" + R3,
         // second record: x 4 read, fails at ' '; third: fails at ' ' again.
         {4, 3, 2, 0.25, 0.5, 0, 1, 0}, {4, 3, 2, 0.25, 0.5, 0, 1, 0}},
        {"a truncated file keeps what the cut record read", std::string("[1]") + R1 + "(4,5,6){0.75",
         {4, 6, 5, 0.75, 0.5, 0, 1, 0}, {4, 6, 5, 0.75, 0.5, 0, 1, 0}},
        {"a bad number consumes its prefix; the next record goes on after it",
         std::string("[1]") + R1 + "(4,5e" + R3,
         {4, 3, 2, 0.25, 0.5, 0, 1, 0}, {-7, 9.5, 80, 2, -0.5, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // The blanks only add length. They match no bracket or comma, so they cannot change which
        // values the records yield.
        std::string text = c.text + std::string(60, ' ');  // long enough for the plausibility check
        Mesh m = Load(text);
        ASSERT_EQ(m.triangleCount, 1) << c.what;
        EXPECT_EQ(Fields(m.vertices[0]), (std::vector<double>{1, 3, 2, 0.25, 0.5, 0, 1, 0})) << c.what;
        EXPECT_EQ(Fields(m.vertices[1]), c.second) << c.what;
        EXPECT_EQ(Fields(m.vertices[2]), c.third) << c.what;
        free(m.vertices);
    }
}

TEST_F(MeshFile, ACountOfZeroHoldsNoTriangles) {
    for (const char* text : {"[0]", "[0]garbage", "[+0"}) {
        // The count starts at 5 so that the 0 checked below must have been written by the loader.
        Mesh m{5, nullptr};
        EXPECT_TRUE(LoadMesh(Write(text).c_str(), m)) << text;
        EXPECT_EQ(m.triangleCount, 0) << text;
        EXPECT_EQ(m.vertices, nullptr) << text;
    }
    // A count without its closing bracket still counts, as with scanf.
    Mesh m = Load(std::string("[1") + R1 + R2 + R3);
    ASSERT_EQ(m.triangleCount, 1);
    EXPECT_EQ(Fields(m.vertices[0]), (std::vector<double>{1, 3, 2, 0.25, 0.5, 0, 1, 0}));
    free(m.vertices);
}

// A file without a count would show no globe at all: it is refused, saying so.
TEST_F(MeshFile, FilesWithoutACountAreRefused) {
    struct Case {
        const char* text;
        const char* said;
    } cases[] = {
        {"", "is empty"},
        {"[", "does not begin with a triangle count ([N])"},
        {"no header", "does not begin with a triangle count ([N])"},
        {"[]", "does not begin with a triangle count ([N])"},
        {"[x1]", "does not begin with a triangle count ([N])"},
        {"(1,2,3)", "does not begin with a triangle count ([N])"},
    };
    MeshVertex keep[1] = {};
    for (const Case& c : cases) {
        // The count 7 and the pointer to a local array are markers: a refused load must leave the
        // caller's mesh as it was, and must not free what it points to.
        Mesh m{7, keep};
        const std::string path = Write(c.text);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadMesh(path.c_str(), m)) << c.text;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "vorpaline: " + path + ": " + c.said + "\n") << c.text;
        EXPECT_EQ(m.triangleCount, 7) << c.text;
        EXPECT_EQ(m.vertices, keep) << c.text;
    }
}

TEST_F(MeshFile, RefusesImplausibleCountsAndMissingFiles) {
    MeshVertex keep[1] = {};
    // The cases walk along the limits. 1000001 is one too many, while 1000000 passes that check
    // and falls at the next, since "[1000000]" is 9 bytes long. The twenty-digit counts fit no
    // 64-bit integer, so the message has to quote the file's own digits, leading zeros included.
    struct Case {
        const char* text;
        const char* said;  // numbers as the file has them
    } cases[] = {
        {"[-1]", "has a negative triangle count (-1)"},
        {"[-2147483648]", "has a negative triangle count (-2147483648)"},
        {"[1000001]", "claims 1000001 triangles, more than the 1000000 a mesh may have"},
        {"[99999999999999999999]", "claims 99999999999999999999 triangles, more than the 1000000 a mesh may have"},
        {"[-0099999999999999999999]", "has a negative triangle count (-0099999999999999999999)"},
        {"[1000000]", "claims 1000000 triangles but is only 9 bytes long"},
        {"[2](1,2,3){0,0}(0,0,1)", "claims 2 triangles but is only 22 bytes long"},
    };
    for (const Case& c : cases) {
        Mesh m{7, keep};
        const std::string path = Write(c.text);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadMesh(path.c_str(), m)) << c.text;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "vorpaline: " + path + ": " + c.said + "\n") << c.text;
        EXPECT_EQ(m.triangleCount, 7) << c.text;
        EXPECT_EQ(m.vertices, keep) << c.text;
    }
    Mesh m{7, keep};
    EXPECT_FALSE(LoadMesh((dir / "missing.msh").c_str(), m));
    EXPECT_EQ(m.vertices, keep);
}

}  // namespace
