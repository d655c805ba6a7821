// sprite_fuzz.cpp - LoadSprite on any bytes, then the sprite drawn at odd
// positions: off every edge, straddling the corners, far outside.
#include <cstdlib>

#include "assets/sprite.h"
#include "console/frame.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::LoadShippedPalette();
    Sprite sprite = {0, 0, nullptr};
    if (!LoadSprite(fuzz::AsFile(data, size), sprite)) return 0;
    const int w = sprite.width, h = sprite.height;
    const int positions[][2] = {{0, 0},       {-w + 1, -h + 1}, {79, 49},    {80 - w, 50 - h}, {-w, 0},
                                {0, -h},      {80, 50},         {-32768, 0}, {32767, 32767},  {-1, -1},
                                {40 - w / 2, 25 - h / 2}};
    for (const auto& p : positions) DrawSprite(sprite, p[0], p[1]);
    ReleaseSprite(sprite);
    return 0;
}
