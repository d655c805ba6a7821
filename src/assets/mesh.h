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
    MeshVertex* vertices;  // 3 * triangleCount, from malloc: the holder frees it with free()
};

// False (the Mesh untouched, a message on standard error) for a file that
// cannot be opened, does not begin with a triangle count, or whose count is
// negative or implausible; see mesh.cpp. Does not free a vertices array the Mesh already holds.
bool LoadMesh(const char* path, Mesh& mesh);
