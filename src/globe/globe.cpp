// globe.cpp - the globe effect: rotating, projecting and lighting the sphere
// mesh, then handing its triangles to the rasterizer.
//
// With all angles 0 the mesh's x axis points at the viewer, y to the right
// and z up; spin turns the globe about z (its +x side moving left), nod tips
// the z axis toward or away from the viewer. The light direction lives in
// view axes, so it does not turn with the globe. The darkness level of a
// vertex is 255 - 255 x (normal . light), held to 0..GLOBE_DARKEST_LEVEL so
// that the night side stays faintly visible.
#include "globe/globe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "colour/palette.h"
#include "console/data_folder.h"
#include "console/frame.h"
#include "platform/file_problem.h"

double GlobeSpinAngle = 0;
double GlobeNodAngle = 0;
double GlobeLightAngle = 0;

static Sprite GlobeTexture = {0, 0, nullptr};
static Mesh GlobeMesh = {0, nullptr};

static void ReleaseGlobeTexture() {
    ReleaseSprite(GlobeTexture);
    GlobeTexture = Sprite{0, 0, nullptr};
}

// The mesh lists all three corners of every triangle, so a sphere's vertex
// appears once for each triangle around it. Set-up numbers the distinct
// vertices (equal in all eight values, bit for bit), and a frame projects
// each of them once. A projection depends on nothing but the vertex and the
// frame's view, so every triangle receives exactly what projecting its own
// corners would give.
static int32_t GlobeDistinctCount = 0;
static int32_t* GlobeDistinctFirst = nullptr;  // the first corner holding each distinct vertex
static int32_t* GlobeCornerVertex = nullptr;   // 3 x triangleCount: the distinct vertex of each corner
static ScreenVertex* GlobeProjected = nullptr; // GlobeDistinctCount, this frame's projections

static void ReleaseGlobeCorners() {
    free(GlobeDistinctFirst);
    free(GlobeCornerVertex);
    free(GlobeProjected);
    GlobeDistinctFirst = GlobeCornerVertex = nullptr;
    GlobeProjected = nullptr;
    GlobeDistinctCount = 0;
}

// Builds the corner index of GlobeMesh. Without it (no memory) frames project
// every corner, with the same result.
static void IndexGlobeCorners() {
    if (GlobeMesh.triangleCount < 1 || GlobeMesh.triangleCount > INT32_MAX / 3) return;
    const int32_t corners = 3 * GlobeMesh.triangleCount;
    const MeshVertex* v = GlobeMesh.vertices;
    std::vector<int32_t> order(corners);
    for (int32_t i = 0; i < corners; i++) order[i] = i;
    std::sort(order.begin(), order.end(), [v](int32_t a, int32_t b) {
        int c = memcmp(&v[a], &v[b], sizeof(MeshVertex));
        return c != 0 ? c < 0 : a < b;
    });
    GlobeDistinctFirst = (int32_t*)malloc(sizeof(int32_t) * corners);
    GlobeCornerVertex = (int32_t*)malloc(sizeof(int32_t) * corners);
    if (!GlobeDistinctFirst || !GlobeCornerVertex) {
        ReleaseGlobeCorners();
        return;
    }
    int32_t distinct = 0;
    for (int32_t k = 0; k < corners; k++) {
        int32_t corner = order[k];
        if (k == 0 || memcmp(&v[corner], &v[order[k - 1]], sizeof(MeshVertex)) != 0)
            GlobeDistinctFirst[distinct++] = corner;
        GlobeCornerVertex[corner] = distinct - 1;
    }
    GlobeDistinctCount = distinct;
    GlobeProjected = (ScreenVertex*)malloc(sizeof(ScreenVertex) * distinct);
    if (!GlobeProjected) ReleaseGlobeCorners();
}

static void ReleaseGlobeMesh() {
    ReleaseGlobeCorners();
    if (GlobeMesh.vertices) free(GlobeMesh.vertices);
    GlobeMesh = Mesh{0, nullptr};
}

bool CheckGlobeTexture(const char* path, Sprite texture) {
    if (texture.width < 1 || texture.height < 1 || texture.cells == nullptr) {
        ReportFileProblem(path, "the globe texture needs a width and a height of at least 1");
        return false;
    }
    for (int i = 0; i < texture.width * texture.height; i++) {
        if (!IsPaletteIndex(texture.cells[i])) {
            ReportFileProblem(path, "the globe texture holds a cell that is not a palette index");
            return false;
        }
    }
    return true;
}

bool CheckGlobeMesh(const char* path, const Mesh& mesh) {
    if (mesh.triangleCount < 0) {
        ReportFileProblem(path, "the globe mesh has a negative triangle count");
        return false;
    }
    if (mesh.triangleCount > 0 && mesh.vertices == nullptr) {
        ReportFileProblem(path, "the globe mesh has no vertices");
        return false;
    }
    const double limit = GLOBE_MAX_RADIUS * GLOBE_MAX_RADIUS;
    for (int64_t i = 0; i < 3 * (int64_t)mesh.triangleCount; i++) {
        const MeshVertex& v = mesh.vertices[i];
        // Written so that a NaN coordinate fails too.
        if (!(v.x * v.x + v.y * v.y + v.z * v.z <= limit)) {
            ReportFileProblem(path, "a globe mesh vertex lies more than 127 units from the origin");
            return false;
        }
    }
    return true;
}

bool SetupGlobeFrom(const char* texturePath, const char* meshPath) {
    if (!LoadSprite(texturePath, GlobeTexture)) return false;
    if (!CheckGlobeTexture(texturePath, GlobeTexture)) {
        ReleaseGlobeTexture();
        return false;
    }
    if (!LoadMesh(meshPath, GlobeMesh)) return false;
    if (!CheckGlobeMesh(meshPath, GlobeMesh)) {
        ReleaseGlobeMesh();
        return false;
    }
    IndexGlobeCorners();
    return true;
}

bool SetupGlobe() { return SetupGlobeFrom(DataPath("earth.spr").c_str(), DataPath("sphere.msh").c_str()); }

bool ReleaseGlobe() {
    ReleaseGlobeTexture();
    ReleaseGlobeMesh();
    return true;
}

GlobeView ComputeGlobeView(double spin, double nod, double light) {
    GlobeView view;
    double lx = -sin(2 * light), ly = -sin(light / 2), lz = -cos(2 * light);
    double length = pow(lx * lx + ly * ly + lz * lz, 0.5);
    view.lightX = lx / length;
    view.lightY = ly / length;
    view.lightZ = lz / length;
    view.distance = (cos(light / 2) + 1) * 64 + 128;
    view.sA = sin(spin);
    view.cA = cos(spin);
    view.sB = sin(nod);
    view.cB = cos(nod);
    return view;
}

ScreenVertex ProjectGlobeVertex(const MeshVertex& m, const GlobeView& g) {
    const double sA = g.sA, cA = g.cA, sB = g.sB, cB = g.cB;
    double X = cA * m.y - sA * m.x;
    double Y = -cA * sB * m.x - sA * sB * m.y - cB * m.z;
    double Z = sB * m.z - (cA * cB * m.x + sA * cB * m.y);
    double NX = cA * m.ny - sA * m.nx;
    double NY = -cA * sB * m.nx - sA * sB * m.ny - cB * m.nz;
    double NZ = sB * m.nz - (cA * cB * m.nx + sA * cB * m.ny);
    double k = 1 / (Z + g.distance);

    ScreenVertex s;
    s.column = TruncateToInt(X * k * 288 + 40);
    s.row = TruncateToInt(Y * k * 256 + 25);
    s.depth = Z;
    s.u = m.u;
    s.v = m.v;
    // In 64 bits: a wild normal saturates the truncation, and 255 minus that must not overflow.
    int64_t level = 255 - (int64_t)TruncateToInt(255 * (NX * g.lightX + NY * g.lightY + NZ * g.lightZ));
    if (level < 0) level = 0;
    if (level > GLOBE_DARKEST_LEVEL) level = GLOBE_DARKEST_LEVEL;
    s.level = (int32_t)level;
    return s;
}

void DrawGlobe(const Mesh& mesh, Sprite texture, double spin, double nod, double light) {
    GlobeView view = ComputeGlobeView(spin, nod, light);
    if (mesh.triangleCount < 1 || mesh.vertices == nullptr) return;
    for (int i = 0; i < mesh.triangleCount; i++) {
        const MeshVertex* t = mesh.vertices + 3 * (int64_t)i;
        DrawTriangle(ProjectGlobeVertex(t[0], view), ProjectGlobeVertex(t[1], view),
                     ProjectGlobeVertex(t[2], view), texture);
    }
}

// DrawGlobe for the loaded mesh, through its corner index.
static void DrawIndexedGlobe(double spin, double nod, double light) {
    GlobeView view = ComputeGlobeView(spin, nod, light);
    if (GlobeMesh.triangleCount < 1) return;
    for (int32_t d = 0; d < GlobeDistinctCount; d++)
        GlobeProjected[d] = ProjectGlobeVertex(GlobeMesh.vertices[GlobeDistinctFirst[d]], view);
    const int32_t* corner = GlobeCornerVertex;
    for (int i = 0; i < GlobeMesh.triangleCount; i++, corner += 3)
        DrawTriangle(GlobeProjected[corner[0]], GlobeProjected[corner[1]], GlobeProjected[corner[2]], GlobeTexture);
}

void GlobeEffect(int elapsed) {
    ClearFrame();
    for (int i = 0; i < SCREEN_CELLS; i++) DepthBuffer[i] = 1e10;
    if (GlobeCornerVertex)
        DrawIndexedGlobe(GlobeSpinAngle, GlobeNodAngle, GlobeLightAngle);
    else
        DrawGlobe(GlobeMesh, GlobeTexture, GlobeSpinAngle, GlobeNodAngle, GlobeLightAngle);
    GlobeSpinAngle += elapsed * 0.0005555555555555556;
    GlobeNodAngle = -sin(0.1 * GlobeSpinAngle);
    GlobeLightAngle += elapsed * 0.00125;
}
