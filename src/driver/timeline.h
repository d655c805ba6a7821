// timeline.h - the cue table, the scenes and the main loop.
#pragma once
#include <cstdint>

#include "assets/sprite.h"
#include "driver/show.h"
#include "platform/wintypes.h"

// The two pictures the scenes draw, the title and the end; LoadDemo
// (startup.h) loads them.
extern Sprite TitleSprite;
extern Sprite EndSprite;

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

// Waits for the release of a key the loop saw down (F12, SPACE), polling
// the keyboard every KEY_RELEASE_POLL_MS. Returns early on ESC (left down
// for the loop to see) and after KEY_RELEASE_PATIENCE_MS, when the key is
// taken as released: a release that never comes (the terminal lost the
// focus) must not freeze the show.
constexpr int KEY_RELEASE_POLL_MS = 5;
constexpr DWORD KEY_RELEASE_PATIENCE_MS = 1000;
void WaitForKeyRelease(int key);

// F12: makes screenshots/, waits for the key's release and saves the
// console under the local date and time. A screenshot that fails is told
// in the title for a few seconds and on standard error; the show goes on.
void TakeScreenshot();

// One iteration of the loop; false once ESC was seen.
bool RunFrame();
void RunMainLoop();
