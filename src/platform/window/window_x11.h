// window_x11.h - what SDL does not tell of an X11 display (platform-internal).
//
// Xlib is SDL's own (its X11 video driver is linked with it): these look its
// calls up at run time, so the program links nothing more. On other video
// drivers they do nothing.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <SDL.h>

// Whether full screen is the window manager's to do: false only on an X11
// display whose window manager does not offer _NET_WM_STATE_FULLSCREEN, or
// where no window manager runs. SDL then believes the window fills the
// screen while the X server keeps it as it was.
bool WindowManagerDoesFullScreen(SDL_Window* window);

// Calls `lost` when the connection to the X server breaks (the server ended,
// the network went): instead of Xlib's own messages and exit. `lost` must
// not return.
void OnDisplayLost(SDL_Window* window, void (*lost)());
