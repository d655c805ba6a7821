// fire.cpp - the fire ramp: 64 x 1, heat 0 (black) to 63 (near white).
//
// Black, dark red by 12, red by 24, orange by 36, yellow by 48, near white
// from 60. The heat is sampled along that gradient and each sample takes its
// nearest palette colour; the palette holds the red-orange-yellow-white
// steps as blends of the console's black, reds, yellow and white, so
// neighbouring heats land on the same or the next palette colour.
#include "pictures.h"

Picture MakeFire() {
    const std::vector<Stop> stops = {
        {0, {0, 0, 0}},       {12, {128, 0, 0}},    {24, {255, 0, 0}},     {36, {255, 128, 0}},
        {48, {255, 255, 0}},  {60, {255, 255, 220}}, {63, {255, 255, 255}},
    };
    Picture p(64, 1, 0);
    for (int v = 0; v < 64; v++) p.At(v, 0) = Nearest(Gradient(stops, v));
    return p;
}
