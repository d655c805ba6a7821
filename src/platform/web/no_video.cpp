// no_video.cpp - video.h in the WebAssembly build, which runs no other
// programs: there is no ffmpeg, and headless runs refuse --video.
#include "platform/headless/video.h"

bool VideoEncoderFound(std::string& problem) {
    problem = "--video needs ffmpeg, which the WebAssembly build cannot run";
    return false;
}

bool StartVideo(const VideoSettings&, std::string& error) {
    error = "the WebAssembly build cannot run ffmpeg";
    return false;
}

bool WriteVideoFrame(const uint8_t*, std::string&) { return false; }

bool FinishVideo(std::string&) { return true; }

void AbortVideo() {}

void KillVideoEncoder() {}
