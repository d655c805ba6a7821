// sound.cpp - a first version: loads nothing, the position follows the wall clock.
#include "platform/sound.h"

#include <chrono>
#include <cstdio>

// Loading only checks that the file can be opened, and every successful load returns the same
// Track. Base holds the position at Start; playing or seeking restarts the clock from it, so
// playing after a stop resumes.
struct FSOUND_SAMPLE {
    int dummy;
};
static FSOUND_SAMPLE Track;
static bool Playing = false;
static std::chrono::steady_clock::time_point Start;
static double Base = 0;

signed char FSOUND_Init(int, int, unsigned int) { return 1; }
FSOUND_SAMPLE* FSOUND_Sample_Load(int, const char* name, unsigned int, int, int) {
    FILE* f = fopen(name, "rb");
    if (!f) return nullptr;
    fclose(f);
    return &Track;
}
int FSOUND_PlaySound(int, FSOUND_SAMPLE*) {
    Playing = true;
    Start = std::chrono::steady_clock::now();
    return 0;
}
unsigned int FSOUND_GetCurrentPosition(int) {
    if (!Playing) return (unsigned)Base;
    // With Base 44100, half a second of playing gives 66150.
    return (unsigned)(Base + std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count() * 44100);
}
signed char FSOUND_SetCurrentPosition(int, unsigned int position) {
    Base = position;
    Start = std::chrono::steady_clock::now();
    return 1;
}
signed char FSOUND_StopSound(int) {
    // Taken before Playing is cleared, or the time since Start would be lost.
    Base = FSOUND_GetCurrentPosition(0);
    Playing = false;
    return 1;
}
void FSOUND_Close() { Playing = false; }
