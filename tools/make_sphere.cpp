// make_sphere - writes the globe's mesh, data/sphere.msh: a UV sphere.
//
// Usage: make_sphere [OUTPUT]   (default data/sphere.msh)
//
// SEGMENTS slices of longitude by RINGS bands of latitude: the two polar
// bands are fans of single triangles, the others two triangles per quad, so
// 2 * SEGMENTS * (RINGS - 1) triangles in all (528). z is the polar axis,
// north = +z (up on screen at nod 0). A vertex at longitude phi (east
// positive, 0 facing the viewer at +x) and polar angle theta (0 north) lies
// at RADIUS * (sin theta cos phi, sin theta sin phi, cos theta) with that
// unit vector as its normal, and u = phi / 2pi + 1/2 (longitude -180 at the
// texture's left edge), v = theta / pi (north at the top). The seam is not
// shared: the last slice ends at u = 1 where the first began at u = 0, and a
// pole vertex takes the u of its slice's middle.
//
// RADIUS 16: the globe's outline is 256 * r / sqrt(D^2 - r^2) rows from the
// centre, 16.0 rows at the far distance D = 256 (32 of the 50 rows) and
// 32.3 at the near one, D = 128 (65 rows: cut at the top and bottom, while
// its 73 columns still fit the width). A larger sphere would fill the far
// view better but leave the near one mostly off screen.
//
// Records are written back to back (no white space), each number rounded to
// single precision and printed with 9 significant digits, which reads back
// as exactly that value, in the file's order: position (x, z, y), texture
// (u, v), normal (nx, nz, ny).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

static const int SEGMENTS = 24;
static const int RINGS = 12;
static const double RADIUS = 16.0;

struct Vertex {
    float x, y, z, u, v, nx, ny, nz;
};

static float Clean(double v) { return std::fabs(v) < 1e-9 ? 0.0f : (float)v; }

static Vertex At(int slice, double sliceU, int ring) {
    const double pi = 3.14159265358979323846;
    double theta = pi * ring / RINGS;
    double phi = 2 * pi * slice / SEGMENTS - pi;
    double nx = std::sin(theta) * std::cos(phi), ny = std::sin(theta) * std::sin(phi), nz = std::cos(theta);
    if (ring == 0 || ring == RINGS) nx = ny = 0, nz = ring == 0 ? 1 : -1;
    Vertex v;
    v.x = Clean(RADIUS * nx), v.y = Clean(RADIUS * ny), v.z = Clean(RADIUS * nz);
    v.nx = Clean(nx), v.ny = Clean(ny), v.nz = Clean(nz);
    v.u = Clean(sliceU), v.v = Clean((double)ring / RINGS);
    return v;
}

static std::string Number(float f) {
    char text[32];
    snprintf(text, sizeof text, "%.9g", (double)f);
    return text;
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "data/sphere.msh";
    std::vector<Vertex> vertices;
    for (int s = 0; s < SEGMENTS; s++) {
        double u0 = (double)s / SEGMENTS, u1 = (double)(s + 1) / SEGMENTS, um = (s + 0.5) / SEGMENTS;
        for (int r = 0; r < RINGS; r++) {
            Vertex a = At(s, u0, r), b = At(s + 1, u1, r), c = At(s, u0, r + 1), d = At(s + 1, u1, r + 1);
            if (r == 0) {
                Vertex pole = At(s, um, 0);
                vertices.insert(vertices.end(), {pole, c, d});
            } else if (r == RINGS - 1) {
                Vertex pole = At(s, um, RINGS);
                vertices.insert(vertices.end(), {a, b, pole});
            } else {
                vertices.insert(vertices.end(), {a, b, d, a, d, c});
            }
        }
    }
    std::string text = "[" + std::to_string(vertices.size() / 3) + "]";
    for (const Vertex& v : vertices) {
        text += "(" + Number(v.x) + "," + Number(v.z) + "," + Number(v.y) + "){" + Number(v.u) + "," + Number(v.v) +
                "}(" + Number(v.nx) + "," + Number(v.nz) + "," + Number(v.ny) + ")";
    }
    FILE* f = fopen(path, "w");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) {
        fprintf(stderr, "make_sphere: cannot write %s\n", path);
        return 1;
    }
    printf("make_sphere: %d triangles -> %s\n", (int)(vertices.size() / 3), path);
    return 0;
}
