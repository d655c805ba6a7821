// window_view.h - the window that shows the console's pixels (platform-internal).
//
// One SDL window with one renderer and one 640 x 400 streaming texture. The
// console is drawn into the texture by the pixel renderer
// (pixels/cell_pixels.h) at scale 1 and copied with nearest-neighbour
// sampling to the place PlacePicture gives in the window's pixels: always a
// whole multiple of its size (or, in a window smaller than the picture, a
// whole fraction), centred on black (letterboxed), never blurred.
//
// Full screen is the window manager's where it offers it; on an X server
// without one (SDL would then draw for a screen-sized window the server
// never made) the window itself is moved and sized to cover the screen, and
// put back where it was after.
//
// Presenting waits for the display's refresh where the renderer offers vsync
// (at most one refresh), which is also what keeps it from tearing.
//
// Only the program's main thread calls these.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <string>

#include "platform/core/console_model.h"

// The console's picture size in pixels.
constexpr int WINDOW_LOGICAL_WIDTH = 640, WINDOW_LOGICAL_HEIGHT = 400;

struct WindowViewSettings {
    int scale = 0;      // window size = scale x 640 x 400; 0: DefaultWindowScale of the screen
    bool vsync = true;  // wait for the refresh when presenting, where the renderer can
    std::string title;
};

// The largest whole scale at which 640 x 400 fits in 80 % of a screen of
// width x height pixels; at least 1.
int DefaultWindowScale(int screenWidth, int screenHeight);

// `scale`, or the largest below it whose window fits in width x height (the
// screen's usable part); at least 1.
int FittingWindowScale(int scale, int screenWidth, int screenHeight);

struct PicturePlace {
    int x, y, width, height;
};

// Where the picture goes in a window of width x height pixels: enlarged by
// the largest whole number that fits, centred. A window smaller than the
// picture gets it whole, reduced by the smallest step 1/k that fits, k a
// divisor of both 640 and 400 (so that each kept pixel stands for k x k).
PicturePlace PlacePicture(int width, int height);

// Starts SDL's video and opens the window. False with the reason in `error`
// (one line) when no display can be opened: SDL's stand-in video drivers
// (offscreen, dummy) count as none unless SDL_VIDEODRIVER asks for them.
// A scale asked for that would make the window larger than the screen is
// reduced to the largest that fits, and `notice` says so (one line; empty
// otherwise).
bool OpenWindowView(const WindowViewSettings& settings, std::string& error, std::string& notice);

// Calls `lost` (which must not return) when the connection to the display breaks.
void OnWindowDisplayLost(void (*lost)());

// Draws the console (cells, and the cursor when `cursor` is true and the
// model's cursor is visible) and presents it.
void ShowConsoleInWindow(const ConsoleModel& console, bool cursor);

// Presents the last picture again (after the window was exposed or resized).
void RepaintWindowView();

void SetWindowViewTitle(const std::string& title);

// Switches between a window and the desktop's full screen (or the window
// made as large as the screen, where no window manager does full screen).
void ToggleWindowFullScreen();
bool WindowIsFullScreen();

// The window disappears from the screen at once (it was closed); nothing is
// shown from then on.
void HideWindowView();

// Closes the window and stops SDL's video (and SDL, when nothing else of it runs).
void CloseWindowView();

// The renderer's name (for messages and benchmarks); empty while closed.
std::string WindowRendererName();
