// correct_maths.cpp - sin and cos of the WebAssembly build, correctly
// rounded, so that its frames are the native build's bit for bit.
//
// Emscripten's C library is musl, whose sin and cos differ from glibc's in
// the last bit for about 3 % of arguments. The globe feels it: its nod is
// -sin(0.1 x spin), and its view takes sin and cos of the nod. Measured over
// the whole demo at 50 frames a second, two cells came out differently:
//   music position 1,620,234 (scene 4), cell (5, 22): sin(0x1.b851eb851eb6dp-1)
//     is 0x1.8403f0be4dd6ep-1 in glibc, ...6fp-1 in musl;
//   music position 2,044,476 (scene 5), cell (43, 11): sin(0x1.64fa4fa4fa4e6p+0)
//     is 0x1.f80f1baa703cbp-1 in glibc, ...cap-1 in musl.
// glibc's results are the correctly rounded ones nearly always, and musl's
// quad-precision sinl and cosl (long double is IEEE binary128 here) rounded
// to double give exactly those: with these two, the whole-demo traces at 7,
// 30, 50, 97 and 300 frames a second equal the native ones.
//
// These definitions take the place of the C library's (an object file's
// symbol wins over an archive's). Quad precision is done in software, some
// 5 microseconds a call: the tunnel's table at start-up (about 100,000
// cosines) takes half a second more than with musl's cos.
#include <cmath>

extern "C" double sin(double x) { return (double)sinl((long double)x); }

extern "C" double cos(double x) { return (double)cosl((long double)x); }
