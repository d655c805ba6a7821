// startup.cpp - the entry procedure: loading, the ready prompt, the release sequence.
//
// Start-up prints the loader's coloured progress lines, sets up the console
// and palette, every effect, the two pictures and the soundtrack, stopping at
// the first step that fails. Every way out runs ReleaseAll, which frees only
// what was acquired. Exit code 0 after ESC, 1 after a start-up failure.
#include "driver/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/sprite.h"
#include "colour/palette.h"
#include "console/data_folder.h"
#include "console/frame.h"
#include "console/keyboard.h"
#include "driver/data_search.h"
#include "driver/options.h"
#include "driver/show.h"
#include "driver/text.h"
#include "driver/timeline.h"
#include "effects/blobs.h"
#include "effects/firecube.h"
#include "effects/plasma.h"
#include "effects/tunnel.h"
#include "globe/globe.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "platform/system.h"

// Null until SetupMusic has loaded it and again after ShutdownMusic; RunDemo plays it only after
// LoadDemo returned true, which guarantees that it is set.
static FSOUND_SAMPLE* Soundtrack = nullptr;

// The tabs pad each line to column 80, with tab stops every 8 columns, so there are no line
// breaks: the first line's 27 characters and 7 tabs reach 32, 40 and so on to 80. After a change
// of wording the tabs have to be counted again.
static const char* const READY_PROMPT =
    "VORPALINE is ready to go...\t\t\t\t\t\t\t"
    "Press ALT+ENTER for full-screen mode, ESC to exit, SPACE to skip and F12 to\t"
    "take a screenshot. Press SPACE now to start the demo...\t\t\t\t";

bool SetupMusic() {
    PrintText("Starting up FMOD... ");
    if (!FSOUND_Init(22050, 16, 8)) {
        PrintResult(false);
        return false;
    }
    PrintResult(true);
    PrintText("Loading music... ");
    Soundtrack = FSOUND_Sample_Load(-1, DataPath(SOUNDTRACK_FILE_NAME).c_str(), 304, 0, 0);
    PrintResult(Soundtrack != nullptr);
    return Soundtrack != nullptr;
}

void ShutdownMusic() {
    PrintText("Shutting down FMOD... ");
    FSOUND_Close();
    Soundtrack = nullptr;
    PrintResult(true);
}

void ReleaseAll() {
    ReleaseTunnel();
    ReleaseFireCube();
    ReleaseGlobe();
    ReleasePlasma();
    ReleaseBlobs();
    ShutdownMusic();
    ReleasePalette();
}

static bool SetupEffectsAndPictures() {
    return SetupTunnel() && SetupFireCube() && SetupGlobe() && SetupPlasma() && SetupBlobs() &&
           LoadSprite(DataPath("title.spr").c_str(), TitleSprite) && LoadSprite(DataPath("end.spr").c_str(), EndSprite);
}

bool LoadDemo() {
    SetTextColour(15, 4);
    // 80 columns and the terminator; "%-80s" adds 57 blanks to the 23 characters, which carries
    // the coloured band across the whole row.
    char band[81];
    snprintf(band, sizeof band, "%-80s", "VORPALINE is loading...");
    PrintText(band);
    ResetTextColour();
    PrintText("Setting up console graphics system... ");
    if (!SetupConsoleGraphics() || !LoadPalette()) {
        PrintResult(false);
        return false;
    }
    PrintResult(true);

    TitleSprite = Sprite{0, 0, nullptr};
    EndSprite = Sprite{0, 0, nullptr};
    if (!SetupEffectsAndPictures()) {
        PrintWarning();
        PrintText("Setting up effect failed.\n");
        return false;
    }
    if (!SetupMusic()) {
        PrintWarning();
        PrintText("Music failure - quitting!\n");
        return false;
    }
    return true;
}

void ShowReadyPrompt() {
    SetTextColour(15, 2);
    PrintText(READY_PROMPT);
    ResetTextColour();
}

static int RunDemo() {
    if (!LoadDemo()) {
        // Pauses before releasing, so the failure text can be read before ShutdownMusic prints its
        // own lines.
        RunPauseCommand();
        ReleaseAll();
        return 1;
    }
    // The first frame's elapsed time counts from here and so includes the wait at the prompt; no
    // effect sees it, because SceneIndex is still -1 then and DrawScene returns at once.
    StartLoopClock();
    PlatformSetScreenshotTaker(TakeScreenshot);
    ShowReadyPrompt();
    DWORD waitStart = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // it gives 512. After 7000 ms the demo starts without a key.
    while (!KeyTable[VK_SPACE] && (DWORD)(GetTickCount() - waitStart) < 7000) {
        PollKeyboard();
        Sleep(10);
    }
    for (int i = 0; i < 50; i++) PrintText("\n");
    HideCursor();
    // Has to come before RunMainLoop, where the playback position decides the scene.
    FSOUND_PlaySound(0, Soundtrack);
    if (!KeyTable[VK_ESCAPE]) RunMainLoop();
    ReleaseAll();
    return 0;
}

int VorpalineMain(int argc, char** argv) {
    GuardStandardStreams();
    ProgramOptions options;
    int optionsResult = ParseOptions(argc, argv, options);
    if (optionsResult >= 0) return optionsResult;
    // Not finding the data is left to the loaders, whose failure texts say so as they always have.
    ChooseDataFolder(DataPlaces(options.dataFolder, getenv(DATA_ENVIRONMENT_VARIABLE), ExecutableDirectory()));
    // DataPath has to follow ChooseDataFolder, which sets the folder, and both the path and the
    // end sample must be in place before PlatformStart receives them.
    options.platform.soundtrackPath = DataPath(SOUNDTRACK_FILE_NAME);
    options.platform.showEndSample = SHOW_END_SAMPLE;
    if (!PlatformStart(options.platform)) return 2;
    int code = RunDemo();
    PlatformStop();
    return code;
}
