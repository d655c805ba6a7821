// preview_globe - a picture of the globe as the demo shows it, to judge the
// earth texture and the sphere's size before the demo runs.
//
// Usage: preview_globe PALETTE EARTH.spr SPHERE.msh OUT.ppm
//   Three 80 x 50 frames side by side (8 x 8 pixels a cell, glyph coverage
//   as render_sprite draws it): the first frame's view (spin 0, distance
//   256, light from the viewer), the globe turned half way with the light
//   from the left at the near distance 128, and the first view through the
//   grey filter. The projection and lighting follow the globe effect; the
//   triangles are filled with a plain edge-function rasterizer, which can
//   differ from the demo's by a cell along edges.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/mesh.h"
#include "assets/sprite.h"
#include "colour/palette.h"
#include "platform/console_colours.h"
#include "glyph_coverage.h"

struct Screen {
    double x, y, depth, u, v, level;
};

static void Render(const Mesh& mesh, const Sprite& tex, double A, double B, double lambda, std::vector<int>& cells) {
    std::vector<double> depth(80 * 50, 1e10);
    cells.assign(80 * 50, 0);
    double L[3] = {-std::sin(2 * lambda), -std::sin(lambda / 2), -std::cos(2 * lambda)};
    double len = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
    for (double& c : L) c /= len;
    double D = (std::cos(lambda / 2) + 1) * 64 + 128;
    double sA = std::sin(A), cA = std::cos(A), sB = std::sin(B), cB = std::cos(B);
    for (int t = 0; t < mesh.triangleCount; t++) {
        Screen s[3];
        for (int k = 0; k < 3; k++) {
            const MeshVertex& m = mesh.vertices[3 * t + k];
            double X = cA * m.y - sA * m.x, Y = -cA * sB * m.x - sA * sB * m.y - cB * m.z,
                   Z = sB * m.z - (cA * cB * m.x + sA * cB * m.y);
            double NX = cA * m.ny - sA * m.nx, NY = -cA * sB * m.nx - sA * sB * m.ny - cB * m.nz,
                   NZ = sB * m.nz - (cA * cB * m.nx + sA * cB * m.ny);
            double kk = 1 / (Z + D);
            int level = 255 - (int)(255 * (NX * L[0] + NY * L[1] + NZ * L[2]));
            level = level < 0 ? 0 : level > 230 ? 230 : level;
            s[k] = {(double)(int)(X * kk * 288 + 40), (double)(int)(Y * kk * 256 + 25), Z, m.u, m.v, (double)level};
        }
        double area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
        if (area == 0) continue;
        for (int y = 0; y < 50; y++)
            for (int x = 0; x < 80; x++) {
                double w0 = ((s[1].x - x) * (s[2].y - y) - (s[2].x - x) * (s[1].y - y)) / area;
                double w1 = ((s[2].x - x) * (s[0].y - y) - (s[0].x - x) * (s[2].y - y)) / area;
                double w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                double z = w0 * s[0].depth + w1 * s[1].depth + w2 * s[2].depth;
                if (z >= depth[y * 80 + x]) continue;
                depth[y * 80 + x] = z;
                int tu = (int)((w0 * s[0].u + w1 * s[1].u + w2 * s[2].u) * tex.width);
                int tv = (int)((w0 * s[0].v + w1 * s[1].v + w2 * s[2].v) * tex.height);
                tu = ((tu % tex.width) + tex.width) % tex.width;
                tv = ((tv % tex.height) + tex.height) % tex.height;
                int level = (int)(w0 * s[0].level + w1 * s[1].level + w2 * s[2].level);
                cells[y * 80 + x] = ShadeTable[tex.cells[tv * tex.width + tu]][level];
            }
    }
}

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: preview_globe PALETTE EARTH.spr SPHERE.msh OUT.ppm\n");
        return 2;
    }
    Sprite tex{};
    Mesh mesh{0, nullptr};
    if (!LoadPaletteFile(argv[1]) || !LoadSprite(argv[2], tex) || !LoadMesh(argv[3], mesh)) return 1;
    std::vector<std::vector<int>> frames(3);
    Render(mesh, tex, 0, 0, 0, frames[0]);
    Render(mesh, tex, 3.14159265358979 / 2 * 3, -0.4, 2 * 3.14159265358979 - 0.6, frames[1]);
    Render(mesh, tex, 0, 0, 0, frames[2]);
    for (int& v : frames[2]) {
        uint32_t c = PaletteRGB[v];
        int n = (int)(((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3) >> 4;
        v = ColourCube[n][n][n];
    }
    const int W = 3 * 80 * 8 + 2 * 8, H = 50 * 8;
    std::vector<unsigned char> image((size_t)W * H * 3, 255);
    for (int f = 0; f < 3; f++)
        for (int y = 0; y < H; y++)
            for (int x = 0; x < 640; x++) {
                int v = frames[f][(y / 8) * 80 + x / 8];
                int glyph = (uint8_t)PaletteCells[v].Char.AsciiChar, attribute = PaletteCells[v].Attributes;
                const ConsoleRGB& k = CONSOLE_COLOURS[Covered(glyph, x % 8, y % 8) ? attribute & 15 : attribute >> 4 & 15];
                unsigned char* p = &image[((size_t)y * W + f * 648 + x) * 3];
                p[0] = k.red, p[1] = k.green, p[2] = k.blue;
            }
    FILE* out = fopen(argv[4], "wb");
    if (!out) return 1;
    fprintf(out, "P6\n%d %d\n255\n", W, H);
    fwrite(image.data(), 1, image.size(), out);
    fclose(out);
    free(mesh.vertices);
    ReleaseSprite(tex);
    ReleasePalette();
    return 0;
}
