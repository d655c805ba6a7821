// window_x11.cpp - the window manager's full screen and a lost display, from Xlib.
#include "platform/window/window_x11.h"

#include <SDL_syswm.h>

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
void (*DisplayLost)() = nullptr;

int OnIoError(Display*) {
    if (DisplayLost) DisplayLost();
    return 0;  // not reached: Xlib would exit
}

// The Xlib call `name` of the library SDL's X11 driver uses.
template <class Call>
Call XlibCall(const char* name) {
    static void* library = SDL_LoadObject("libX11.so.6");
    return library ? (Call)SDL_LoadFunction(library, name) : nullptr;
}

// The window's X display, or null when SDL runs on another driver.
Display* X11Display(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}
#endif

}  // namespace

bool WindowManagerDoesFullScreen(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = X11Display(window);
    if (!display) return true;
    const auto internAtom = XlibCall<decltype(&XInternAtom)>("XInternAtom");
    const auto getProperty = XlibCall<decltype(&XGetWindowProperty)>("XGetWindowProperty");
    const auto release = XlibCall<decltype(&XFree)>("XFree");
    if (!internAtom || !getProperty || !release) return true;
    // A window manager names what it does in _NET_SUPPORTED on the root window.
    const Atom supported = internAtom(display, "_NET_SUPPORTED", False);
    const Atom fullScreen = internAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (getProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM, &type, &format, &count,
                    &after, &data) == Success &&
        data && type == XA_ATOM && format == 32) {
        const Atom* atoms = (const Atom*)data;  // format 32 comes as longs
        for (unsigned long i = 0; i < count && !found; i++) found = atoms[i] == fullScreen;
    }
    if (data) release(data);
    return found;
#else
    (void)window;
    return true;
#endif
}

void OnDisplayLost(SDL_Window* window, void (*lost)()) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!X11Display(window)) return;
    const auto setHandler = XlibCall<decltype(&XSetIOErrorHandler)>("XSetIOErrorHandler");
    if (!setHandler) return;
    DisplayLost = lost;
    setHandler(lost ? OnIoError : nullptr);
#else
    (void)window;
    (void)lost;
#endif
}
