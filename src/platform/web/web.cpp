// web.cpp - the web page backend: the console on a canvas, keys from the
// page, the screenshot as a download.
//
// The program keeps its blocking main loop: built with ASYNCIFY, Sleep
// unwinds to the browser (emscripten_sleep) and resumes when the time is up,
// so the page stays alive between frames. The page's half lives in
// web_glue.js (loaded before the program): it queues the keys, draws the
// pictures this file renders and plays the sound (web_sound.cpp).
//
// Drawing: every change of the console only marks it changed; once per
// animation frame the page calls VorpalineWebDraw, which renders the console
// with the one cell renderer (DrawCellsRgb, 8 x 8 font, 640 x 400) into RGBA
// pixels in the module's memory, text cursor included, for putImageData.
//
// Keys arrive as the page saw them (keydown, keyup), as Windows virtual-key
// codes; the page sends its screenshot key as F12, which the browser keeps
// for itself. Screenshots are written into the in-memory screenshots folder
// and handed to the page as downloads.
#include <dirent.h>
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/console_model.h"
#include "platform/core/key_event.h"
#include "platform/file_problem.h"
#include "platform/pixels/cell_pixels.h"

// clang-format off
EM_JS(int, WebPageReady, (), {
    return typeof VorpalineWeb !== 'undefined' && VorpalineWeb.pageReady() ? 1 : 0;
});
EM_JS(int, WebTakeKeys, (int* keys, int room), {
    return VorpalineWeb.takeKeys(keys, room);
});
EM_JS(void, WebListening, (), {
    VorpalineWeb.listening();
});
EM_JS(void, WebSetTitle, (const char* title), {
    VorpalineWeb.setTitle(UTF8ToString(title));
});
EM_JS(void, WebNoteIteration, (int musicPosition, int scene), {
    VorpalineWeb.noteIteration(musicPosition, scene);
});
EM_JS(void, WebShowPicture, (const uint8_t* rgba), {
    VorpalineWeb.showPicture(rgba);
});
EM_JS(void, WebDownload, (const char* name, const uint8_t* bytes, int size), {
    VorpalineWeb.download(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, WebStopped, (), {
    VorpalineWeb.stopped();
});
EM_JS(void, WebPaused, (), {
    VorpalineWeb.paused();
});
// clang-format on

namespace {

constexpr int WIDTH = CONSOLE_COLUMNS * PICTURE_CELL_PIXELS, HEIGHT = CONSOLE_ROWS * PICTURE_CELL_PIXELS;
constexpr const char* SCREENSHOT_FOLDER = "screenshots";

uint8_t Rgb[WIDTH * HEIGHT * 3];
uint8_t Rgba[WIDTH * HEIGHT * 4];

unsigned Changes = 1;  // console changes, against the count last drawn
unsigned DrawnChanges = 0;
int DrawnCursor = -1;
std::string ShownTitle;
int PollsSinceSleep = 0;
bool ScreenshotExpected = false;

void Render(bool cursorOn) {
    const ConsoleModel& console = CurrentConsole();
    DrawCellsRgb(console.cells, 1, Rgb);
    for (int i = 0; i < WIDTH * HEIGHT; i++) {
        Rgba[i * 4] = Rgb[i * 3];
        Rgba[i * 4 + 1] = Rgb[i * 3 + 1];
        Rgba[i * 4 + 2] = Rgb[i * 3 + 2];
        Rgba[i * 4 + 3] = 255;
    }
    if (!cursorOn || !console.cursorVisible) return;
    // The console's cursor: the bottom part of the cell, its size in per cent
    // of the cell's height, drawn inverted.
    const int rows = std::max(1, std::min(PICTURE_CELL_PIXELS, ((int)console.cursorSize * PICTURE_CELL_PIXELS + 99) / 100));
    const int x0 = console.cursor.X * PICTURE_CELL_PIXELS, y0 = (console.cursor.Y + 1) * PICTURE_CELL_PIXELS - rows;
    for (int y = y0; y < y0 + rows; y++)
        for (int x = x0; x < x0 + PICTURE_CELL_PIXELS; x++)
            for (int c = 0; c < 3; c++) Rgba[(y * WIDTH + x) * 4 + c] ^= 0xFF;
}

void NoteChange() { Changes++; }

// Hands every file in the screenshots folder to the page and removes it.
void DeliverScreenshots() {
    DIR* folder = opendir(SCREENSHOT_FOLDER);
    if (!folder) return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(folder);
    for (const std::string& name : names) {
        const std::string path = std::string(SCREENSHOT_FOLDER) + "/" + name;
        FILE* file = fopen(path.c_str(), "rb");
        if (!file) {
            ReportFileProblem(path.c_str(), "cannot be read back for the download");
            unlink(path.c_str());
            ScreenshotExpected = false;
            continue;
        }
        std::vector<uint8_t> bytes;
        uint8_t block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
        fclose(file);
        WebDownload(name.c_str(), bytes.data(), (int)bytes.size());
        unlink(path.c_str());
        ScreenshotExpected = false;
    }
}

void WebSleep(DWORD milliseconds) {
    PollsSinceSleep = 0;
    if (ScreenshotExpected) DeliverScreenshots();
    emscripten_sleep(milliseconds);
}

void WebReadInput(std::vector<INPUT_RECORD>& events) {
    // The first poll is the ready prompt's: the page can ask for SPACE now.
    static bool listening = false;
    if (!listening) {
        listening = true;
        WebListening();
    }
    // The waits for a key's release poll without sleeping; in a page that
    // would hold the event loop and the release could never arrive. So a
    // second poll without a sleep between yields to the browser first.
    if (++PollsSinceSleep > 1) emscripten_sleep(1);
    int keys[64];
    const int count = WebTakeKeys(keys, 64);
    for (int i = 0; i < count; i++) {
        const WORD key = (WORD)(keys[i] & 0xFF);
        if (key == VK_F12) ScreenshotExpected = true;
        events.push_back(KeyEventRecord(key, (keys[i] & 0x100) != 0));
    }
}

// "pause": waits for a key press on the page, which says so.
bool WebWaitForKey() {
    WebPaused();
    for (;;) {
        int keys[64];
        const int count = WebTakeKeys(keys, 64);
        for (int i = 0; i < count; i++)
            if (keys[i] & 0x100) return true;
        emscripten_sleep(20);
    }
}

void WebTextWritten(const char*, DWORD) { NoteChange(); }

void WebCellsWritten(const SMALL_RECT&) { NoteChange(); }

void WebConsoleChanged() {
    NoteChange();
    const std::string& title = CurrentConsole().title;
    if (title != ShownTitle) {
        ShownTitle = title;
        WebSetTitle(title.c_str());
    }
}

// The page learns that the show runs (and, for tests, where it is).
void NoteIteration(int32_t musicPosition, int32_t, int32_t scene) { WebNoteIteration(musicPosition, scene); }

// The page keeps showing the console as the program left it.
void WebStop() {
    Render(false);
    WebShowPicture(Rgba);
    WebStopped();
}

const PlatformBackend WebBackend = {
    "web",
    WebStop,
    nullptr,  // tickCount: the monotonic clock (performance.now)
    WebSleep,
    WebReadInput,
    WebWaitForKey,
    WebTextWritten,
    WebCellsWritten,
    WebConsoleChanged,
    NoteIteration,
    nullptr,  // pauseCommand: the prompt on the page, then WebWaitForKey
};

}  // namespace

// Called by the page once per animation frame: the console's picture as
// RGBA pixels, or null when it looks as it did at the last call.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* VorpalineWebDraw(int cursorOn) {
    const int cursor = CurrentConsole().cursorVisible && cursorOn ? 1 : 0;
    if (Changes == DrawnChanges && cursor == DrawnCursor) return nullptr;
    DrawnChanges = Changes;
    DrawnCursor = cursor;
    Render(cursor != 0);
    return Rgba;
}

static bool WebPageAvailable() { return WebPageReady() != 0; }

static const PlatformBackend* StartWebBackend(const PlatformOptions&) {
    if (!WebPageAvailable()) {
        fprintf(stderr, "vorpaline: the web backend needs its page (index.html)\n");
        return nullptr;
    }
    return &WebBackend;
}

namespace {
bool InThePage(const PlatformOptions&) { return WebPageAvailable(); }
}  // namespace

extern const BackendBootstrap WebBootstrap = {BackendKind::Web, InThePage, StartWebBackend};
