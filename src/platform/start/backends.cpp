// backends.cpp - the bootstrap table, the one place that names the backends.
//
// Each backend folder exports one BackendBootstrap; the build defines
// VORPALINE_BACKEND_<FOLDER> for each backend folder it builds on this
// system (CMakeLists.txt), so a backend joins the table by its folder.
// Order matters to the automatic choice: the page where the program runs
// in one, the console on Windows, the terminal where standard output is
// one, else plain text. The window and headless rendering run only when
// named.
#include "platform/start/backends.h"

extern const BackendBootstrap WebBootstrap;
extern const BackendBootstrap WindowsConsoleBootstrap;
extern const BackendBootstrap TerminalBootstrap;
extern const BackendBootstrap PlainTextBootstrap;
extern const BackendBootstrap WindowBootstrap;
extern const BackendBootstrap HeadlessBootstrap;

const BackendBootstrap* const BACKENDS[] = {
#ifdef VORPALINE_BACKEND_WEB
    &WebBootstrap,
#endif
#ifdef VORPALINE_BACKEND_WINCONSOLE
    &WindowsConsoleBootstrap,
#endif
#ifdef VORPALINE_BACKEND_TERMINAL
    &TerminalBootstrap,
#endif
#ifdef VORPALINE_BACKEND_PLAIN
    &PlainTextBootstrap,
#endif
#ifdef VORPALINE_BACKEND_WINDOW
    &WindowBootstrap,
#endif
    &HeadlessBootstrap,
};

const size_t BACKEND_COUNT = sizeof BACKENDS / sizeof BACKENDS[0];
