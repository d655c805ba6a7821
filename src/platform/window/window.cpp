// window.cpp - the window backend: the console's pixels in a window of its own.
//
// The window (window_view.h) shows the console model as the pixel renderer
// draws it: the loader's texts, the prompt with its blinking cursor, then
// every frame the program writes, each presented as it is written. Its title
// is the console's title. Keys come from the window (window_keys.h) with
// their real presses and releases; ALT+ENTER and F11 switch full screen and
// are not passed on. Closing the window hides it and holds ESC down, which
// ends the demo as ESC does.
//
// Clocks:
//   real time (the default)  the monotonic clock; the sound plays on its device.
//   virtual (--window with --fps, --seconds, --trace, --png or --video)
//       a headless run (headless_run.h) keeps the virtual clock and writes
//       its outputs, and the window shows its frames, each for at least one
//       refresh: the same frames as the headless renderer, on screen. As in
//       a headless run SPACE is pressed at the prompt's first poll and
//       released at the next, and no cursor is drawn; when the run has
//       written its last frame the program gets ESC, as in a headless run,
//       but the window keeps that frame on screen until ESC or until it is
//       closed. F12 there saves a screenshot of it, as during the show.
//
// A display that goes away (the X server ends) ends the program at once
// with one line and exit code DISPLAY_LOST_EXIT_CODE, leaving no output of
// a rendering behind.
//
// Loader text is presented at once unless the window was presented less
// than one refresh ago; what is left is presented at the next keyboard
// poll or frame. "pause" waits for a key in the window.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/system_calls.h"
#include "platform/core/console_model.h"
#include "platform/core/key_event.h"
#include "platform/core/output_file.h"
#include "platform/headless/headless_run.h"
#include "platform/headless/video.h"
#include "platform/window/window_keys.h"
#include "platform/window/window_view.h"

namespace {

constexpr DWORD CURSOR_BLINK_MS = 530;  // the console's caret blink time
constexpr DWORD REFRESH_MS = 16;
constexpr int DISPLAY_LOST_EXIT_CODE = 3;

const PlatformBackend* Recorder = nullptr;  // the headless run, on the virtual clock
bool Closed = false;                 // the window was closed: ESC is held down
bool EscapeDown = false;             // ESC as the program last saw it
bool RunEndedItself = false;         // virtual clock: ESC was given because the run was over
DWORD ClosedSleep = 0;               // virtual clock: milliseconds slept since the window was closed
std::vector<SDL_Scancode> Swallowed; // full-screen keys held down: their releases are not passed on
std::vector<INPUT_RECORD> Waiting;   // keys read from the window, not yet given to the program
int64_t Polls = 0;                   // virtual clock: keyboard polls so far (the first two press SPACE)
bool Holding = false;                // the run's last frame is held: the program reads no keys

bool Dirty = false;                  // the model changed since the last present
DWORD LastPresent = 0;               // monotonic
DWORD TextTime = 0;                  // when text was last written: the cursor blinks from there
bool CursorOn = true;                // the blink phase last presented
bool DrawnCursorVisible = true;
DWORD DrawnCursorSize = 0;
std::string ShownTitle;

DWORD WindowTickCount() { return Recorder ? Recorder->tickCount() + ClosedSleep : MonotonicTickCount(); }

// The cursor shows for a blink period, then hides for one, from the last
// text written; never on the virtual clock, whose pictures have none.
bool CursorPhase() { return !Recorder && ((WindowTickCount() - TextTime) / CURSOR_BLINK_MS) % 2 == 0; }

void Show() {
    const ConsoleModel& console = CurrentConsole();
    CursorOn = CursorPhase();
    DrawnCursorVisible = console.cursorVisible;
    DrawnCursorSize = console.cursorSize;
    ShowConsoleInWindow(console, CursorOn);
    Dirty = false;
    LastPresent = MonotonicTickCount();
}

void ShowIfChanged() {
    if (Dirty || (CurrentConsole().cursorVisible && CursorPhase() != CursorOn)) Show();
}

void Close(std::vector<INPUT_RECORD>& keys) {
    if (Closed) return;
    Closed = true;
    HideWindowView();
    keys.push_back(KeyEventRecord(VK_ESCAPE, true));
}

void HandleKey(const SDL_KeyboardEvent& key, std::vector<INPUT_RECORD>& keys) {
    if (Closed) return;
    const auto held = std::find(Swallowed.begin(), Swallowed.end(), key.keysym.scancode);
    if (key.type == SDL_KEYUP && held != Swallowed.end()) {
        Swallowed.erase(held);
        return;
    }
    if (key.type == SDL_KEYDOWN && IsFullScreenKey(key)) {
        if (held == Swallowed.end()) Swallowed.push_back(key.keysym.scancode);
        if (!key.repeat) ToggleWindowFullScreen();
        return;
    }
    INPUT_RECORD record;
    if (ConsoleKeyRecord(key, record)) keys.push_back(record);
}

// One event; the keys for the program go to `keys`.
void HandleEvent(const SDL_Event& event, std::vector<INPUT_RECORD>& keys) {
    switch (event.type) {
        case SDL_QUIT: Close(keys); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: HandleKey(event.key, keys); break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE: Close(keys); break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED: RepaintWindowView(); break;
            }
            break;
    }
}

void NoteEscape(const std::vector<INPUT_RECORD>& keys) {
    for (const INPUT_RECORD& r : keys)
        if (r.EventType == KEY_EVENT && r.Event.KeyEvent.wVirtualKeyCode == VK_ESCAPE)
            EscapeDown = r.Event.KeyEvent.bKeyDown != FALSE;
}

// Waits for the window's events until `done` says so; keeps the picture and
// the cursor's blink current meanwhile.
template <class Done>
void WaitForEvents(Done done) {
    std::vector<INPUT_RECORD> keys;
    for (;;) {
        ShowIfChanged();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 50)) HandleEvent(event, keys);
        if (done(keys)) return;
        keys.clear();
    }
}

bool IsKeyPress(const std::vector<INPUT_RECORD>& keys, WORD only) {
    for (const INPUT_RECORD& r : keys)
        if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown && (!only || r.Event.KeyEvent.wVirtualKeyCode == only))
            return true;
    return false;
}

// ---- the backend ----

// A real sleep on either clock (the prompt waits for a person), which moves
// the virtual clock only once the window is closed: nothing is shown any
// more, and the prompt's seconds may run out.
void WindowSleep(DWORD milliseconds) {
    MonotonicSleep(milliseconds);
    if (Recorder && Closed) ClosedSleep += milliseconds;
}

// The program reads a poll's keys into its key table, where a press and the
// release after it would cancel out: a poll's keys end before the release of
// a key pressed in the same poll, which waits for the next poll. So every
// press is seen, however short (or while nobody polled, as during loading).
void TakeOnePoll(std::vector<INPUT_RECORD>& events) {
    std::vector<WORD> pressed;
    size_t taken = 0;
    for (; taken < Waiting.size(); taken++) {
        const KEY_EVENT_RECORD& key = Waiting[taken].Event.KeyEvent;
        if (key.bKeyDown) {
            pressed.push_back(key.wVirtualKeyCode);
        } else if (std::find(pressed.begin(), pressed.end(), key.wVirtualKeyCode) != pressed.end()) {
            break;
        }
    }
    events.insert(events.end(), Waiting.begin(), Waiting.begin() + (long)taken);
    Waiting.erase(Waiting.begin(), Waiting.begin() + (long)taken);
}

void WindowReadInput(std::vector<INPUT_RECORD>& events) {
    if (Holding) return;  // the held frame's screenshot: its keys are the hold's
    const size_t first = events.size();
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event, Waiting);
    if (Recorder && Polls < 2) events.push_back(KeyEventRecord(VK_SPACE, Polls++ == 0));
    TakeOnePoll(events);
    if (Recorder && HeadlessEscapeDue() && !EscapeDown) {
        events.push_back(KeyEventRecord(VK_ESCAPE, true));
        RunEndedItself = true;
    }
    NoteEscape(std::vector<INPUT_RECORD>(events.begin() + (long)first, events.end()));
    ShowIfChanged();
}

bool WindowWaitForKey() {
    WaitForEvents([](const std::vector<INPUT_RECORD>& keys) { return Closed || IsKeyPress(keys, 0); });
    return true;
}

void WindowTextWritten(const char*, DWORD) {
    TextTime = WindowTickCount();
    Dirty = true;
    if (MonotonicTickCount() - LastPresent >= REFRESH_MS) Show();
}

void WindowCellsWritten(const SMALL_RECT& region) {
    if (Recorder) Recorder->cellsWritten(region);
    Show();
}

void WindowConsoleChanged() {
    const ConsoleModel& console = CurrentConsole();
    const std::string title = console.title.empty() ? "Vorpaline" : console.title;
    if (title != ShownTitle) {
        SetWindowViewTitle(title);
        ShownTitle = title;
    }
    if (console.cursorVisible != DrawnCursorVisible || console.cursorSize != DrawnCursorSize) Dirty = true;
}

void WindowNoteIteration(int32_t musicPosition, int32_t elapsed, int32_t scene) {
    if (!Recorder) return;
    // The program's loop ends after an iteration that left ESC down.
    if (EscapeDown) HeadlessEscapeGiven();
    Recorder->noteIteration(musicPosition, elapsed, scene);
    if (HeadlessFinished() && RunEndedItself && !HeadlessFailed() && !Closed) {
        // The run is over: its last frame stays until ESC or the window
        // closes, and F12 saves it as it does during the show.
        Show();
        Holding = true;
        bool screenshotKeyDown = false;
        WaitForEvents([&](const std::vector<INPUT_RECORD>& keys) {
            for (const INPUT_RECORD& r : keys) {
                if (r.EventType != KEY_EVENT || r.Event.KeyEvent.wVirtualKeyCode != VK_F12) continue;
                if (r.Event.KeyEvent.bKeyDown && !screenshotKeyDown) TakeProgramScreenshot();
                screenshotKeyDown = r.Event.KeyEvent.bKeyDown != FALSE;
            }
            return Closed || IsKeyPress(keys, VK_ESCAPE);
        });
        Holding = false;
    }
}

void WindowStop() {
    CloseWindowView();
    const PlatformBackend* recorder = Recorder;
    Recorder = nullptr;
    if (recorder) recorder->stop();  // exits with code 2 when an output failed
}

const PlatformBackend WindowBackend = {
    "window",
    WindowStop,
    WindowTickCount,
    WindowSleep,
    WindowReadInput,
    WindowWaitForKey,
    WindowTextWritten,
    WindowCellsWritten,
    WindowConsoleChanged,
    WindowNoteIteration,
    nullptr,  // pauseCommand
};

}  // namespace

// Xlib's end when the display goes: one line of ours instead, and the
// rendering's files removed as when the program is ended from outside.
static void DisplayLost() {
    const char* display = getenv("DISPLAY");
    fprintf(stderr, "vorpaline: the display%s%s went away, and the window with it: the demo ends%s\n",
            display && *display ? " " : "", display ? display : "", Recorder ? " without writing its outputs" : "");
    fflush(stderr);
    if (Recorder) {
        KillVideoEncoder();
        RemoveOutputTemporaries();
    }
    std::_Exit(DISPLAY_LOST_EXIT_CODE);
}

static const PlatformBackend* StartWindowBackend(const PlatformOptions& options) {
    Closed = EscapeDown = RunEndedItself = Holding = false;
    Polls = 0;
    ClosedSleep = 0;
    Swallowed.clear();
    Waiting.clear();
    WindowViewSettings settings;
    settings.scale = options.window.scale;
    settings.title = ShownTitle = CurrentConsole().title.empty() ? "Vorpaline" : CurrentConsole().title;
    std::string error, notice;
    if (!OpenWindowView(settings, error, notice)) {
        fprintf(stderr, "vorpaline: cannot open a window: %s\n", error.c_str());
        return nullptr;
    }
    if (!notice.empty()) fprintf(stderr, "vorpaline: %s\n", notice.c_str());
    OnWindowDisplayLost(DisplayLost);
    if (options.window.virtualClock) {
        Recorder = StartHeadlessBackend(options);
        if (!Recorder) {
            CloseWindowView();
            return nullptr;
        }
    }
    TextTime = WindowTickCount();
    Show();
    return &WindowBackend;
}

extern const BackendBootstrap WindowBootstrap = {BackendKind::Window, nullptr, StartWindowBackend};
