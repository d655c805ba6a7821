// globe_sphere.h - a latitude-longitude sphere for the globe tests and benchmarks.
//
// Rings run from the north pole (+z, v = 0) to the south pole (v = 1);
// segments go round from +x toward +y as u grows from 0 to 1, so with all
// angles 0 the point at u = 0 on the equator faces the viewer and u grows
// to the right. Pole quads give one zero-area triangle each, as a simple
// exporter would write them.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/mesh.h"

inline MeshVertex SpherePoint(double radius, int ring, int rings, int segment, int segments) {
    const double pi = 3.14159265358979323846;
    double theta = pi * ring / rings, phi = 2 * pi * segment / segments;
    double nx = sin(theta) * cos(phi), ny = sin(theta) * sin(phi), nz = cos(theta);
    return MeshVertex{radius * nx, radius * ny, radius * nz, (double)segment / segments, (double)ring / rings, nx, ny, nz};
}

// The vertices are malloc'd, as LoadMesh's are: free() them.
inline Mesh MakeSphereMesh(double radius, int rings, int segments) {
    Mesh mesh;
    mesh.triangleCount = rings * segments * 2;
    mesh.vertices = (MeshVertex*)malloc(sizeof(MeshVertex) * 3 * mesh.triangleCount);
    MeshVertex* out = mesh.vertices;
    for (int r = 0; r < rings; r++) {
        for (int s = 0; s < segments; s++) {
            MeshVertex a = SpherePoint(radius, r, rings, s, segments), b = SpherePoint(radius, r, rings, s + 1, segments);
            MeshVertex c = SpherePoint(radius, r + 1, rings, s, segments), d = SpherePoint(radius, r + 1, rings, s + 1, segments);
            *out++ = a, *out++ = c, *out++ = b;
            *out++ = b, *out++ = c, *out++ = d;
        }
    }
    return mesh;
}

// The mesh as a mesh file: "[count]" then the records back to back, position
// and normal written as (x, z, y).
inline std::string MeshFileText(const Mesh& mesh) {
    std::string text = "[" + std::to_string(mesh.triangleCount) + "]";
    char record[256];
    for (int i = 0; i < 3 * mesh.triangleCount; i++) {
        const MeshVertex& v = mesh.vertices[i];
        snprintf(record, sizeof record, "(%.6f,%.6f,%.6f){%.6f,%.6f}(%.6f,%.6f,%.6f)", v.x, v.z, v.y, v.u, v.v, v.nx,
                 v.nz, v.ny);
        text += record;
    }
    return text;
}
