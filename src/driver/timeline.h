// timeline.h - the cue table, the scenes and the main loop.
#pragma once
#include <cstdint>

#include "driver/show.h"
#include "platform/wintypes.h"

extern int32_t SceneIndex;     // -1 before the first frame, then 0..20
extern int32_t MusicPosition;  // read at the start of each frame

// The loop's clock, started just before the ready prompt.
extern DWORD PreviousFrameTime;
extern DWORD FrameRateWindowStart;
extern int FrameCounter;

void StartLoopClock();
int SceneProgress();

// Draws the current scene into the frame buffers and ends the frame with a
// present or a transition.
void DrawScene(int scene, int elapsed);

// Moves to the next scene once the music has reached its cue: at most one
// scene a frame; stops the music on reaching the end scene.
void AdvanceScene();

// One iteration of the loop; false once ESC was seen.
bool RunFrame();
void RunMainLoop();
