// startup.h - the program's entry, start-up, the ready prompt and the one release sequence.
#pragma once

// The whole program: options, start-up, the main loop, release. Returns the exit code.
int VorpalineMain(int argc, char** argv);

// Loading: the loader's messages, the console and palette, every effect, the
// two pictures and the soundtrack. False at the first step that fails, after
// printing its failure text; the caller then pauses and runs ReleaseAll.
bool LoadDemo();
// The ready prompt, in white on green, after the loader's messages.
void ShowReadyPrompt();
bool SetupMusic();
void ShutdownMusic();
void ReleaseAll();
