// window_view.cpp - an SDL window, renderer and texture showing the console.
#include "platform/window/window_view.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/console_colours.h"
#include "platform/pixels/cell_pixels.h"
#include "platform/window/window_x11.h"

namespace {

SDL_Window* Window = nullptr;
SDL_Renderer* Renderer = nullptr;
SDL_Texture* Texture = nullptr;
bool VideoStarted = false;
bool Hidden = false;
uint32_t Colours[16];  // the console colours in the texture's format
bool CoveringScreen = false;  // full screen of our own making (no window manager does it)
SDL_Rect WindowedPlace;       // where the window was before it covered the screen

// SDL_VIDEODRIVER may hold a comma-separated list, so the name is looked for anywhere in the
// value: "x11,dummy" asks for dummy.
bool AskedFor(const char* driver) {
    const char* wanted = getenv("SDL_VIDEODRIVER");
    return wanted && strstr(wanted, driver) != nullptr;
}

// An empty variable counts as unset. With DISPLAY=:0 alone the result is "no display could be
// opened (DISPLAY=:0)"; a comma appears when both are set.
std::string NoDisplayReason() {
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wayland || !*wayland)) return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    std::string reason = "no display could be opened (";
    if (x && *x) reason += std::string("DISPLAY=") + x;
    if (x && *x && wayland && *wayland) reason += ", ";
    if (wayland && *wayland) reason += std::string("WAYLAND_DISPLAY=") + wayland;
    return reason + ")";
}

// The reason arrives as a string of its own, so text from SDL_GetError is already copied when
// CloseWindowView makes further SDL calls. Closing releases whatever stages had been reached.
bool Fail(std::string& error, const std::string& reason) {
    error = reason;
    CloseWindowView();
    return false;
}

void Present() {
    if (!Renderer || Hidden) return;
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(Renderer, &width, &height) != 0) return;
    const PicturePlace place = PlacePicture(width, height);
    const SDL_Rect target = {place.x, place.y, place.width, place.height};
    SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    SDL_RenderClear(Renderer);  // the letterbox bars
    SDL_RenderCopy(Renderer, Texture, nullptr, &target);
    SDL_RenderPresent(Renderer);
}

}  // namespace

int DefaultWindowScale(int screenWidth, int screenHeight) {
    // 80 % of the screen, in whole pixels: w * 4 / 5.
    const int byWidth = screenWidth * 4 / 5 / WINDOW_LOGICAL_WIDTH;
    // The tighter direction decides. For 2560 x 1440 the width gives 2048 / 640 = 3 and the height
    // 1152 / 400 = 2, so the scale is 2.
    const int byHeight = screenHeight * 4 / 5 / WINDOW_LOGICAL_HEIGHT;
    return std::max(1, std::min(byWidth, byHeight));
}

int FittingWindowScale(int scale, int screenWidth, int screenHeight) {
    return std::max(1, std::min({scale, screenWidth / WINDOW_LOGICAL_WIDTH, screenHeight / WINDOW_LOGICAL_HEIGHT}));
}

PicturePlace PlacePicture(int width, int height) {
    int numerator = std::min(width / WINDOW_LOGICAL_WIDTH, height / WINDOW_LOGICAL_HEIGHT), denominator = 1;
    if (numerator < 1) {
        numerator = 1;
        // The divisors of 80, the greatest common divisor of 640 and 400.
        for (const int k : {2, 4, 5, 8, 10, 16, 20, 40, 80}) {
            denominator = k;
            if (WINDOW_LOGICAL_WIDTH / k <= width && WINDOW_LOGICAL_HEIGHT / k <= height) break;
        }
    }
    const int w = WINDOW_LOGICAL_WIDTH * numerator / denominator, h = WINDOW_LOGICAL_HEIGHT * numerator / denominator;
    return {(width - w) / 2, (height - h) / 2, w, h};
}

bool OpenWindowView(const WindowViewSettings& settings, std::string& error, std::string& notice) {
    notice.clear();
    if (Window) return true;
    // Whole pixels only, whatever the renderer.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // Only the drivers of a real display, unless SDL_VIDEODRIVER names
    // others; Wayland only where there is one (its library complains on
    // standard error when it looks for one in vain).
    const char* wayland = getenv("WAYLAND_DISPLAY");
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, wayland && *wayland ? "wayland,x11" : "x11,kmsdrm", SDL_HINT_DEFAULT);
    // SIGINT and SIGTERM keep their own action (the default, or a rendering's
    // clean-up), which ends the program at once even while the X server does
    // not answer; SDL's would only queue a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(error, NoDisplayReason());
    VideoStarted = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || ((strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0) && !AskedFor(driver)))
        return Fail(error, NoDisplayReason());

    int scale = settings.scale;
    if (scale < 1) {
        SDL_DisplayMode mode;
        scale = SDL_GetDesktopDisplayMode(0, &mode) == 0 ? DefaultWindowScale(mode.w, mode.h) : 1;
    } else if (SDL_Rect usable; SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        // A window larger than the screen would have its title bar, and
        // so its close button, out of reach.
        const int fitting = FittingWindowScale(scale, usable.w, usable.h);
        if (fitting < scale) {
            notice = "--scale " + std::to_string(scale) + " makes a window of " +
                     std::to_string(WINDOW_LOGICAL_WIDTH * scale) + " x " + std::to_string(WINDOW_LOGICAL_HEIGHT * scale) +
                     ", larger than the screen (" + std::to_string(usable.w) + " x " + std::to_string(usable.h) +
                     "): the window opens at scale " + std::to_string(fitting);
            scale = fitting;
        }
    }
    const std::string title = settings.title.empty() ? "Vorpaline" : settings.title;
    Window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOW_LOGICAL_WIDTH * scale,
                              WINDOW_LOGICAL_HEIGHT * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!Window) return Fail(error, SDL_GetError());
    SDL_SetWindowMinimumSize(Window, WINDOW_LOGICAL_WIDTH, WINDOW_LOGICAL_HEIGHT);

    // SDL's choice first (a GPU where there is one), then its software
    // renderer, which every display has.
    const Uint32 vsync = settings.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    Renderer = SDL_CreateRenderer(Window, -1, vsync);
    if (!Renderer) Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE | vsync);
    if (!Renderer) return Fail(error, std::string("no renderer: ") + SDL_GetError());
    Texture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, WINDOW_LOGICAL_WIDTH,
                                WINDOW_LOGICAL_HEIGHT);
    if (!Texture) return Fail(error, std::string("no renderer: ") + SDL_GetError());
    SDL_SetTextureScaleMode(Texture, SDL_ScaleModeNearest);
    for (int i = 0; i < 16; i++)
        Colours[i] = 0xFF000000u | (uint32_t)CONSOLE_COLOURS[i].red << 16 | (uint32_t)CONSOLE_COLOURS[i].green << 8 |
                     CONSOLE_COLOURS[i].blue;
    // Keys, not text: no input method between the keyboard and the demo.
    SDL_StopTextInput();
    Hidden = false;
    CoveringScreen = false;
    return true;
}

void OnWindowDisplayLost(void (*lost)()) { OnDisplayLost(Window, lost); }

void ShowConsoleInWindow(const ConsoleModel& console, bool cursor) {
    if (!Texture || Hidden) return;
    void* pixels = nullptr;
    int pitch = 0;
    // If the lock fails, this frame is dropped and the last picture stays on the screen.
    if (SDL_LockTexture(Texture, nullptr, &pixels, &pitch) != 0) return;
    CellCursor drawn;
    if (cursor && console.cursorVisible) drawn = {console.cursor.X, console.cursor.Y, (int)console.cursorSize};
    // The pitch is in bytes and the pixels are 4 bytes wide: 2560 becomes 640. It comes from SDL
    // because rows may be padded. Without a cursor to show, the default CellCursor is passed.
    DrawCellsPacked(console.cells, 1, Colours, (uint32_t*)pixels, (size_t)pitch / 4, drawn);
    // The texture must be unlocked before Present copies it, as this is what hands the new pixels
    // to the renderer.
    SDL_UnlockTexture(Texture);
    Present();
}

void RepaintWindowView() { Present(); }

void SetWindowViewTitle(const std::string& title) {
    if (Window) SDL_SetWindowTitle(Window, title.c_str());
}

void ToggleWindowFullScreen() {
    if (!Window || Hidden) return;
    const bool full = WindowIsFullScreen();
    if (CoveringScreen) {
        SDL_SetWindowSize(Window, WindowedPlace.w, WindowedPlace.h);
        SDL_SetWindowPosition(Window, WindowedPlace.x, WindowedPlace.y);
        CoveringScreen = false;
    } else if (full || WindowManagerDoesFullScreen(Window)) {
        SDL_SetWindowFullscreen(Window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_Rect screen;
        const int display = SDL_GetWindowDisplayIndex(Window);
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &screen) != 0) return;
        SDL_GetWindowPosition(Window, &WindowedPlace.x, &WindowedPlace.y);
        SDL_GetWindowSize(Window, &WindowedPlace.w, &WindowedPlace.h);
        SDL_SetWindowPosition(Window, screen.x, screen.y);
        SDL_SetWindowSize(Window, screen.w, screen.h);
        SDL_RaiseWindow(Window);
        CoveringScreen = true;
    }
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);  // no mouse pointer over the full-screen picture
    Present();
}

bool WindowIsFullScreen() {
    return Window && (CoveringScreen || (SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN) != 0);
}

// The SDL objects stay alive; the flag makes drawing, presenting and toggling return early.
// OpenWindowView does not undo this while the window exists: CloseWindowView must come first.
void HideWindowView() {
    if (!Window || Hidden) return;
    SDL_HideWindow(Window);
    Hidden = true;
}

void CloseWindowView() {
    if (Window) OnDisplayLost(Window, nullptr);
    if (Texture) SDL_DestroyTexture(Texture);
    if (Renderer) SDL_DestroyRenderer(Renderer);
    if (Window) SDL_DestroyWindow(Window);
    Texture = nullptr;
    Renderer = nullptr;
    Window = nullptr;
    CoveringScreen = false;
    if (VideoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The sound may still use SDL's audio; SDL goes when neither does.
        if (SDL_WasInit(0) == 0) SDL_Quit();
    }
    VideoStarted = false;
    Hidden = false;
}

std::string WindowRendererName() {
    SDL_RendererInfo info;
    if (!Renderer || SDL_GetRendererInfo(Renderer, &info) != 0) return "";
    return info.name;
}
