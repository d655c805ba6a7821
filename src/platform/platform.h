// platform.h - choosing and starting the backend that shows the console.
//
// The driver calls PlatformStart once, before anything else touches the
// console, clock or sound, and PlatformStop once at the end. Nothing else in
// the program asks which backend runs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class BackendKind {
    Automatic,  // the page in a browser, else the terminal when standard output is one, else plain text
    Terminal,   // draws the 80 x 50 console in the terminal, reads its keys
    PlainText,  // loader texts to standard output, frames not drawn, no keys
    Headless,   // virtual clock; records frames (trace, pictures, video)
    Window,     // a window of its own showing the console's pixels; SDL's video
    Web,        // the console on a web page's canvas (the WebAssembly build in its page)
    Console,    // the Windows console itself: the demo draws on the real console
};

struct HeadlessOptions {
    int framesPerSecond = 50;
    double seconds = -1;                 // virtual seconds to run; < 0: the whole demo plus 5 s
    std::string tracePath;               // --trace FILE
    std::string videoPath;               // --video FILE (.mp4 or .gif)
    int videoScale = 1;                  // --scale N
    std::vector<std::pair<double, std::string>> pictures;  // --png T:FILE
};

// How the terminal backend draws the console.
enum class TerminalMode {
    Automatic,  // cells where the terminal has 80 x 50 cells, half blocks where it has 80 x 24 to 80 x 49
    Cells,      // 80 x 50 glyph cells
    Half,       // 80 x 25 half-block cells: the picture at its designed shape
    Pixels,     // each frame as an image (kitty graphics protocol or sixel)
};

struct TerminalOptions {
    TerminalMode mode = TerminalMode::Automatic;
    bool literal = false;       // cells keep the console's own glyphs rather than the cheapest equal-looking ones
    bool exactPalette = false;  // set the terminal's 16 palette colours to the console's for the run
    // For tests: >= 0 runs on the headless backend's virtual clock (50 frames
    // a second, SPACE pressed at the prompt) and shows no frame after the one
    // on screen at this many seconds, so that it stays for a screenshot.
    double holdSeconds = -1;
};

struct WindowOptions {
    int scale = 0;              // --scale N with --window; 0: the largest that fits 80 % of the screen
    // The run is headless (virtual clock, the outputs of `headless`) and
    // shown in the window, with a person's keys; its last frame stays until
    // ESC or the window is closed.
    bool virtualClock = false;
};

struct PlatformOptions {
    BackendKind backend = BackendKind::Automatic;
    bool mute = false;          // never open a sound device; the position follows the clock
    HeadlessOptions headless;
    TerminalOptions terminal;
    WindowOptions window;

    // The show, as the driver knows it: the soundtrack (a video's sound) and
    // the sample at which the music stops (where a headless run ends).
    std::string soundtrackPath;
    int64_t showEndSample = 0;
};

// What this build offers besides headless pictures and traces, for the
// options and the help that name it.
struct PlatformOffer {
    bool terminal = false;   // the terminal backend: --mode, --literal, --exact-palette, --hold
    bool plainText = false;  // --plain
    bool window = false;     // --window
    bool video = false;      // --video: an encoder this build can run
};
PlatformOffer PlatformOffers();

// Whether this build makes videos (it can run ffmpeg).
bool PlatformMakesVideos();

// Returns false with a message on standard error when the backend cannot start.
bool PlatformStart(const PlatformOptions& options);

// Restores everything PlatformStart changed (terminal modes, screen, title).
// Safe to call more than once.
void PlatformStop();

// Called by the main loop at the end of every iteration, for backends that
// record what the loop did. Others ignore it.
void PlatformNoteIteration(int32_t musicPosition, int32_t elapsed, int32_t scene);

// The program's F12 (a screenshot of the console), for a backend that keeps
// the last frame on screen after the main loop has ended with it (the window
// on the virtual clock, until ESC): F12 there calls it, that frame still in
// the console.
void PlatformSetScreenshotTaker(void (*takeScreenshot)());
