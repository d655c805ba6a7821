// sound.h - the sound calls: one soundtrack, played on channel 0.
//
// FSOUND_Sample_Load reads the MP3 whole; positions are in samples of the
// track (sample 0 is its first real sample). With no sound device the
// position follows the clock at the track's rate, so timing is the same.
#pragma once
#include <cstdint>

struct FSOUND_SAMPLE;

signed char FSOUND_Init(int mixRate, int maxSoftwareChannels, unsigned int flags);
FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* nameOrData, unsigned int mode, int offset, int length);
int FSOUND_PlaySound(int channel, FSOUND_SAMPLE* sample);
unsigned int FSOUND_GetCurrentPosition(int channel);
signed char FSOUND_SetCurrentPosition(int channel, unsigned int position);
signed char FSOUND_StopSound(int channel);
void FSOUND_Close();
