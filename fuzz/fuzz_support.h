// fuzz_support.h - what the fuzz targets share: handing the input to a
// loader as a file, and the shipped palette that drawing needs.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "colour/palette.h"

namespace fuzz {

// The input as a file the loaders can open: one per target process, in
// memory where the system has a tmpfs. Rewritten for every input.
inline const char* AsFile(const uint8_t* data, size_t size, const char* name = "input") {
    static std::string path;
    if (path.empty()) atexit([] { unlink(path.c_str()); });
    path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/vorpaline-fuzz-" +
           std::to_string(getpid()) + "-" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    if (fclose(f) != 0) abort();
    return path.c_str();
}

// Loads data/default.pal once (drawing needs a palette).
inline void LoadShippedPalette() {
    static bool loaded = false;
    if (loaded) return;
    if (!LoadPaletteFile(VORPALINE_SOURCE_DIR "/data/default.pal")) abort();
    loaded = true;
}

// Reads little-endian values off the front of the input; zero once it runs out.
struct Reader {
    const uint8_t* data;
    size_t size;
    uint8_t Byte() {
        if (size == 0) return 0;
        size--;
        return *data++;
    }
    int16_t Word() { return (int16_t)(Byte() | Byte() << 8); }
};

}  // namespace fuzz
