// globe.h - the lit, textured, spinning earth.
//
// SetupGlobe loads data/earth.spr and data/sphere.msh; GlobeEffect(elapsed)
// clears the back buffer, resets the depth buffer, draws the mesh through the
// rasterizer with the current angles, then advances the angles by elapsed
// milliseconds; ReleaseGlobe frees both (safe when set-up failed or never ran,
// and safe twice). The palette must be loaded before SetupGlobe.
//
// Set-up refuses, with a message naming the file, a texture narrower or lower
// than one cell or holding a cell that is not a palette index, and a mesh with
// a negative triangle count or a vertex farther than GLOBE_MAX_RADIUS from its
// origin (the projection divides by Z + D, and D is never below 128).
#pragma once
#include "assets/mesh.h"
#include "assets/sprite.h"
#include "globe/raster.h"

constexpr double GLOBE_MAX_RADIUS = 127;

// The darkest shading level of a vertex: the side away from the light is
// drawn at ShadeTable level 230, about a tenth of the texel's brightness.
constexpr int GLOBE_DARKEST_LEVEL = 230;

bool SetupGlobe();
bool ReleaseGlobe();
void GlobeEffect(int elapsed);

// SetupGlobe with other files, for tools and tests.
bool SetupGlobeFrom(const char* texturePath, const char* meshPath);

// The animation state: spin about the mesh's z axis, nod of that axis toward
// the viewer (always -sin(0.1 * spin)), and the angle that swings the light
// and moves the globe nearer and farther. All 0 at start.
extern double GlobeSpinAngle;
extern double GlobeNodAngle;
extern double GlobeLightAngle;

// What one frame derives from the angles: sines and cosines of spin (A) and
// nod (B), the normalised light direction in view axes, the viewing distance.
struct GlobeView {
    double sA, cA, sB, cB;
    double lightX, lightY, lightZ;
    double distance;
};

GlobeView ComputeGlobeView(double spin, double nod, double light);

// One mesh vertex rotated, projected to a screen cell and lit.
ScreenVertex ProjectGlobeVertex(const MeshVertex& vertex, const GlobeView& view);

// Draws every triangle of mesh with the given angles (no clearing).
void DrawGlobe(const Mesh& mesh, Sprite texture, double spin, double nod, double light);

// The set-up's checks: false, with a message naming path, for a texture or
// mesh the globe cannot draw safely.
bool CheckGlobeTexture(const char* path, Sprite texture);
bool CheckGlobeMesh(const char* path, const Mesh& mesh);
