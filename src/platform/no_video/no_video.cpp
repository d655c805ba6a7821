// no_video.cpp - video.h where the build runs no other programs (Windows, the
// WebAssembly build): there is no ffmpeg to encode, and headless runs refuse
// --video. The frames are the same as the Linux build's, whose --video makes
// the same video.
#include "platform/headless/video.h"
#include "platform/platform.h"

bool PlatformMakesVideos() { return false; }

bool VideoEncoderFound(std::string& problem) {
    problem = "--video needs ffmpeg, which only the Linux build runs (it makes the same video)";
    return false;
}

bool StartVideo(const VideoSettings&, std::string& error) {
    error = "this build cannot run ffmpeg";
    return false;
}

bool WriteVideoFrame(const uint8_t*, std::string&) { return false; }
bool FinishVideo(std::string&) { return true; }
void AbortVideo() {}
void KillVideoEncoder() {}
