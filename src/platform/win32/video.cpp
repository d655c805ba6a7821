// video.cpp - the Windows build makes no videos: ffmpeg is driven through
// POSIX process calls. The frames are the same as the Linux build's, whose
// --video makes the same video.
#include "platform/headless/video.h"

bool VideoEncoderFound(std::string& problem) {
    problem = "--video is not available in the Windows build (the Linux build makes the same video)";
    return false;
}

bool StartVideo(const VideoSettings&, std::string& error) {
    error = "--video is not available in the Windows build";
    return false;
}

bool WriteVideoFrame(const uint8_t*, std::string&) { return false; }
bool FinishVideo(std::string&) { return true; }
void AbortVideo() {}

void KillVideoEncoder() {}
