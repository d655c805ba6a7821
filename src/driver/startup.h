// startup.h - the program's entry, start-up, the ready prompt and the one release sequence.
#pragma once
#include "assets/sprite.h"

extern Sprite TitleSprite;
extern Sprite EndSprite;

// The whole program: options, start-up, the main loop, release. Returns the exit code.
int VorpalineMain(int argc, char** argv);

// Start-up up to the ready prompt's end: 0 when the demo is to run, else the exit code.
bool SetupMusic();
void ShutdownMusic();
void ReleaseAll();
