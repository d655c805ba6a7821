// random.h - the one pseudo-random generator of the whole demo.
//
// The classic linear congruential rand(): state = state * 214013 + 2531011,
// result (state >> 16) & 0x7FFF. Never seeded, so every run draws the same
// sequence. The film effect, the blobs, the fire and the dissolve share it;
// the order of their draws is part of what they compute.
#pragma once
#include <cstdint>

constexpr int RAND_LIMIT = 32767;

int Rand();

// Puts the generator back to its starting state (state 1); for tests.
void ResetRand();
