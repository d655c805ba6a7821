// make_pictures - writes the sprite files of the demo from the palette.
//
// Usage: make_pictures PALETTE OUTDIR [title|end|bricks|fire|earth]...
//   (no names: all five). The earth is made from EARTH_SOURCE below through
//   ImageMagick's convert (Debian: xplanet-images, imagemagick); the other
//   four need nothing but the palette. Output is deterministic.
#include <cstdio>
#include <string>

#include "colour/palette.h"
#include "pictures.h"

static const char* EARTH_SOURCE = "/usr/share/xplanet/images/earth.jpg";
static const int EARTH_WIDTH = 128, EARTH_HEIGHT = 64;

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: make_pictures PALETTE OUTDIR [title|end|bricks|fire|earth]...\n");
        return 2;
    }
    if (!LoadPaletteFile(argv[1])) return 1;
    std::string dir = argv[2];
    std::vector<std::string> names;
    for (int i = 3; i < argc; i++) names.push_back(argv[i]);
    if (names.empty()) names = {"title", "end", "bricks", "fire", "earth"};

    int status = 0;
    for (const std::string& name : names) {
        Picture p;
        if (name == "title") p = MakeTitle();
        else if (name == "end") p = MakeEnd();
        else if (name == "bricks") p = MakeBricks();
        else if (name == "fire") p = MakeFire();
        else if (name == "earth") {
            if (!MakeEarth(EARTH_SOURCE, EARTH_WIDTH, EARTH_HEIGHT, p)) {
                status = 1;
                continue;
            }
        } else {
            fprintf(stderr, "make_pictures: no picture called %s\n", name.c_str());
            status = 2;
            continue;
        }
        std::string path = dir + "/" + name + ".spr";
        if (!WriteSprite(path, p)) {
            fprintf(stderr, "make_pictures: cannot write %s\n", path.c_str());
            status = 1;
        }
    }
    ReleasePalette();
    return status;
}
