/*
 * Draws numbers by stepping a single file-local state.
 */
#include "console/random.h"

static uint32_t RandState = 1;

int Rand() {
    // Unsigned arithmetic wraps modulo 2^32. From state 1 it gives 2745024, so the first draw is
    // 41.
    RandState = RandState * 214013u + 2531011u;
    return (int)((RandState >> 16) & 0x7FFF);
}

void ResetRand() { RandState = 1; }
