// globe.cpp - the globe effect: rotating, projecting and lighting the sphere
// mesh, then handing its triangles to the rasterizer.
//
// With all angles 0 the mesh's x axis points at the viewer, y to the right
// and z up; spin turns the globe about z (its +x side moving left), nod tips
// the z axis toward or away from the viewer. The light direction lives in
// view axes, so it does not turn with the globe. The darkness level of a
// vertex is 255 - 255 x (normal . light), held to 0..230 so that the night
// side stays faintly visible.
#include "globe/globe.h"

#include <cmath>
#include <cstdlib>

#include "colour/palette.h"
#include "console/frame.h"
#include "platform/system.h"

double GlobeSpinAngle = 0;
double GlobeNodAngle = 0;
double GlobeLightAngle = 0;

static Sprite GlobeTexture = {0, 0, nullptr};
static Mesh GlobeMesh = {0, nullptr};

static void ReleaseGlobeTexture() {
    ReleaseSprite(GlobeTexture);
    GlobeTexture = Sprite{0, 0, nullptr};
}

static void ReleaseGlobeMesh() {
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
    return true;
}

bool SetupGlobe() { return SetupGlobeFrom("data/earth.spr", "data/sphere.msh"); }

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
    if (level > 230) level = 230;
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

void GlobeEffect(int elapsed) {
    ClearFrame();
    for (int i = 0; i < SCREEN_CELLS; i++) DepthBuffer[i] = 1e10;
    DrawGlobe(GlobeMesh, GlobeTexture, GlobeSpinAngle, GlobeNodAngle, GlobeLightAngle);
    GlobeSpinAngle += elapsed * 0.0005555555555555556;
    GlobeNodAngle = -sin(0.1 * GlobeSpinAngle);
    GlobeLightAngle += elapsed * 0.00125;
}
