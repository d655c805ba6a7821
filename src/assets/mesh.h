// mesh.h - the text mesh file: "[count]" then 3 x count records
// "(x,z,y){u,v}(nx,nz,ny)" written back to back.
#pragma once
#include <cstdint>

struct MeshVertex {
    double x, y, z;
    double u, v;
    double nx, ny, nz;
};

struct Mesh {
    int32_t triangleCount;
    MeshVertex* vertices;  // 3 * triangleCount
};

bool LoadMesh(const char* path, Mesh& mesh);
