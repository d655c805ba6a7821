// console.h - the Windows console backend (platform-internal).
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif

// True while the console backend runs: the console calls then go to Windows;
// otherwise (a headless run, before the start, in tests) the console model
// answers them.
bool RealConsoleInUse();
