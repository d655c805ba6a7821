// signals.h - the terminal backend's signal handlers (platform-internal).
//
// SIGINT, SIGTERM, SIGHUP, SIGQUIT and the faults restore the terminal
// (session.h) and end the program as the signal would have, after the
// problem lines held back meanwhile; Ctrl-Z hands the terminal back until
// the program continues, then takes it again and repaints it; SIGWINCH makes
// the next frame read the terminal's size. The writer stays off the terminal
// while a handler uses it.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif

void InstallTerminalSignals();
void RemoveTerminalSignals();
