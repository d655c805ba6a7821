// win32_decode.h - what the Windows decoder offers besides SoundLoadTrack
// (platform-internal).
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif

// Decode with the ACM even where Media Foundation works (for tests of the
// fallback).
void SoundDecodeWithAcmOnly(bool acmOnly);
