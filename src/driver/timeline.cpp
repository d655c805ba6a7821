// timeline.cpp - the cue table, the scene sequences and the main loop.
//
// The soundtrack's playback position, read once per frame, decides the scene:
// scene i runs from CUE_TABLE[i] to CUE_TABLE[i + 1]; SceneProgress says how far
// (0..255) and drives every cross-fade, wipe and reveal. Each frame draws the
// current scene, then handles F12 (screenshot), SPACE (skip to the next cue),
// the advance to the next scene and ESC.
#include "driver/timeline.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "assets/sprite.h"
#include "colour/filters.h"
#include "compose/mosaic.h"
#include "compose/transition.h"
#include "console/frame.h"
#include "console/keyboard.h"
#include "console/screenshot.h"
#include "effects/blobs.h"
#include "effects/film.h"
#include "effects/firecube.h"
#include "effects/plasma.h"
#include "effects/tunnel.h"
#include "globe/globe.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/file_problem.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "platform/system.h"

int32_t SceneIndex = -1;
int32_t MusicPosition = 0;
DWORD PreviousFrameTime = 0;
DWORD FrameRateWindowStart = 0;
int FrameCounter = 0;

Sprite TitleSprite = {0, 0, nullptr};
Sprite EndSprite = {0, 0, nullptr};

static char TitleText[256];
static char ScreenshotPath[256];

void StartLoopClock() {
    PreviousFrameTime = GetTickCount();
    FrameRateWindowStart = PreviousFrameTime;
    FrameCounter = 0;
}

int SceneProgress() {
    int32_t start = CUE_TABLE[SceneIndex];
    int32_t end = CUE_TABLE[SceneIndex + 1];
    if (end == start) return 127;
    return (MusicPosition - start) * 255 / (end - start);
}

// The four-effect mosaic of scenes 9 (quadrants arriving) and 10 (leaving, over the negative tunnel).
static void DrawEffectMosaic(int scene, int elapsed, int p) {
    int tunnelFactor = 1;
    ClearFrame();
    if (scene == 10) {
        TunnelEffect(elapsed);
        tunnelFactor = 0;
        NegativeFilter();
    }
    SwapFrames();
    int level = scene == 9 ? p : 255 - p;
    ClearFrame();
    if (scene == 9 ? level >= 0 : level >= 256) {
        GlobeEffect(elapsed);
        QuadrantShrink(0);
    }
    if (level >= (scene == 9 ? 64 : 192)) {
        FireCubeEffect(elapsed);
        QuadrantShrink(3);
    }
    if (level >= 128) {
        TunnelEffect(tunnelFactor * elapsed);
        QuadrantShrink(1);
    }
    if (level >= (scene == 9 ? 192 : 64)) {
        PlasmaEffect(elapsed);
        QuadrantShrink(2);
    }
    if (scene == 9 && level < 32) {
        PlasmaEffect(elapsed);
        Transition(VerticalWipe, 8 * level);
    } else {
        SwapFrames();
        PresentFrame();
    }
}

// The blob mosaic of scenes 14 and 15: the blobs and their negative in the four quadrants.
static void DrawBlobMosaic(int scene, int elapsed, int p) {
    ClearFrame();
    BlobEffect(elapsed);
    QuadrantShrink(0);
    QuadrantShrink(3);
    NegativeFilter();
    QuadrantShrink(1);
    QuadrantShrink(2);
    if (scene == 14) {
        PlasmaEffect(elapsed);
        SwapFrames();
        Transition(HorizontalWipe, 4 * p);
    } else {
        FireCubeEffect(elapsed);
        Transition(Dissolve, 4 * p);
    }
}

// Scene 0's picture: the title under the film effect.
static void DrawFilmedTitle(int elapsed) {
    DrawSprite(TitleSprite, 0, 0);
    FilmEffect(elapsed);
}

// Draws `other` into the other frame buffer, then `back` (if any) into the
// back buffer, and blends the two with the transition. Whatever the back
// buffer already holds stays under `back`.
static void DrawAndBlend(void (*other)(int elapsed), void (*back)(int elapsed), int elapsed, int mode, int alpha) {
    SwapFrames();
    other(elapsed);
    SwapFrames();
    if (back) back(elapsed);
    Transition(mode, alpha);
}

void DrawScene(int scene, int elapsed) {
    if (scene < 0) return;
    int p = scene >= 1 && scene <= 19 ? SceneProgress() : 0;
    int half = elapsed / 2;
    switch (scene) {
    case 0:
        DrawFilmedTitle(elapsed);
        PresentFrame();
        break;
    case 1:
        DrawSprite(TitleSprite, 0, 0);
        if (4 * p < 256) {
            DrawAndBlend(DrawFilmedTitle, nullptr, elapsed, Dissolve, 4 * p);
        } else if (1024 - 4 * p >= 256) {
            PresentFrame();
        } else {
            DrawAndBlend(GlobeEffect, nullptr, elapsed, Crossfade, 1024 - 4 * p);
        }
        break;
    case 2:
    case 5:
        GlobeEffect(elapsed);
        PresentFrame();
        break;
    case 3:
        if (6 * p >= 256) {
            FireCubeEffect(elapsed);
            PresentFrame();
        } else {
            DrawAndBlend(GlobeEffect, FireCubeEffect, elapsed, Crossfade, 6 * p);
        }
        break;
    case 4:
        GlobeEffect(elapsed);
        SwapFrames();
        FireCubeEffect(elapsed);
        SwapFrames();
        Transition(Crossfade, 127);
        break;
    case 6:
        if (3 * p >= 256) {
            TunnelEffect(elapsed);
            PresentFrame();
        } else {
            DrawAndBlend(GlobeEffect, TunnelEffect, elapsed, HorizontalWipe, 3 * p);
        }
        break;
    case 7:
        TunnelEffect(elapsed);
        FilmEffect(elapsed);
        PresentFrame();
        break;
    case 8:
        PlasmaEffect(elapsed);
        PresentFrame();
        break;
    case 9:
    case 10:
        DrawEffectMosaic(scene, elapsed, p);
        break;
    case 11:
        TunnelEffect(elapsed);
        NegativeFilter();
        SwapFrames();
        TunnelEffect(0);
        Transition(Crossfade, 3 * p);
        break;
    case 12:
        TunnelEffect(elapsed);
        SwapFrames();
        ClearFrame();
        BlobEffect(elapsed);
        Transition(Crossfade, 3 * p);
        break;
    case 13:
        ClearFrame();
        BlobEffect(elapsed);
        SwapFrames();
        PlasmaEffect(elapsed);
        Transition(Crossfade, p);
        break;
    case 14:
    case 15:
        DrawBlobMosaic(scene, elapsed, p);
        break;
    case 16:
        FireCubeEffect(elapsed);
        PresentFrame();
        break;
    case 17:
        FireCubeEffect(half);
        SwapFrames();
        FireCubeEffect(0);
        FilmEffect(elapsed);
        Transition(Crossfade, 2 * p);
        break;
    case 18:
        FireCubeEffect(half);
        FilmEffect(half);
        SwapFrames();
        GlobeEffect(half);
        Transition(Crossfade, 2 * p);
        break;
    case 19:
        GlobeEffect(half);
        SwapFrames();
        PlasmaEffect(elapsed);
        DrawSprite(EndSprite, 15, 2);
        Transition(Crossfade, 4 * p);
        break;
    default:  // the end scene
        PlasmaEffect(elapsed);
        DrawSprite(EndSprite, 15, 2);
        PresentFrame();
        break;
    }
}

void WaitForKeyRelease(int key) {
    const DWORD start = GetTickCount();
    for (int polls = 1;; polls++) {
        PollKeyboard();
        if (!KeyTable[key] || KeyTable[VK_ESCAPE]) return;
        // The count of polls bounds the wait where the clock stands still
        // (the headless renderer's moves only with frames).
        if (GetTickCount() - start >= KEY_RELEASE_PATIENCE_MS || polls >= 2 * (int)KEY_RELEASE_PATIENCE_MS / KEY_RELEASE_POLL_MS) {
            KeyTable[key] = 0;  // taken as released
            return;
        }
        Sleep(KEY_RELEASE_POLL_MS);
    }
}

// A failed screenshot is told in the title for a few seconds (the show goes
// on) and on standard error, which the terminal shows after the demo.
static const DWORD SCREENSHOT_PROBLEM_MS = 4000;
static bool ScreenshotProblemShown = false;
static DWORD ScreenshotProblemSince = 0;

static void TellScreenshotProblem(const std::string& problem) {
    ReportFileProblem(ScreenshotPath, problem.c_str());
    snprintf(TitleText, sizeof TitleText, "Vorpaline - screenshot failed: %s", problem.c_str());
    SetConsoleTitleA(TitleText);
    ScreenshotProblemShown = true;
    ScreenshotProblemSince = GetTickCount();
}

void TakeScreenshot() {
    std::string folderProblem;
    const bool folder = MakeFolder("screenshots", folderProblem);
    WaitForKeyRelease(VK_F12);
    time_t now = time(nullptr);
    const struct tm local = *localtime(&now);  // one thread: the shared result is safe
    snprintf(ScreenshotPath, sizeof ScreenshotPath, "screenshots/%d-%d-%d-%d-%d-%d.rtf", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string problem;
    if (SaveScreenshot(ScreenshotPath, &problem)) return;
    // Without its folder the file's own problem would only say it is not there.
    TellScreenshotProblem(folder ? problem : "the folder screenshots cannot be made: " + folderProblem);
}

void AdvanceScene() {
    if (SceneIndex < END_SCENE && MusicPosition >= CUE_TABLE[SceneIndex + 1]) {
        SceneIndex += 1;
        if (SceneIndex == END_SCENE) FSOUND_StopSound(0);
    }
}

bool RunFrame() {
    MusicPosition = (int32_t)FSOUND_GetCurrentPosition(0);
    Sleep(1);
    DWORD now = GetTickCount();
    int elapsed = (int)(now - PreviousFrameTime);
    FrameCounter += 1;
    if (now - FrameRateWindowStart >= 1000) {
        if (ScreenshotProblemShown && now - ScreenshotProblemSince < SCREENSHOT_PROBLEM_MS) {
            // the failure stays in the title a little longer
        } else {
            ScreenshotProblemShown = false;
            snprintf(TitleText, sizeof TitleText, "Vorpaline - %d FPS", FrameCounter);
            SetConsoleTitleA(TitleText);
        }
        FrameRateWindowStart = now;
        FrameCounter = 0;
    }
    PreviousFrameTime = now;
    PollKeyboard();

    int drawnScene = SceneIndex;
    DrawScene(SceneIndex, elapsed);

    if (KeyTable[VK_F12]) TakeScreenshot();
    if (KeyTable[VK_SPACE]) {
        WaitForKeyRelease(VK_SPACE);
        FSOUND_SetCurrentPosition(0, (unsigned int)CUE_TABLE[SceneIndex + 1]);
    }
    AdvanceScene();
    PlatformNoteIteration(MusicPosition, elapsed, drawnScene);
    return !KeyTable[VK_ESCAPE];
}

void RunMainLoop() {
    while (RunFrame()) {
    }
}
