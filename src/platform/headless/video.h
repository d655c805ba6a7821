// video.h - feeding frames to ffmpeg, which encodes the video.
//
// ffmpeg runs as a separate process in a process group of its own (so that
// a Ctrl-C reaches only us, and we stop it), started with an argument vector
// (no shell), reading raw rgb24 frames from a pipe; its messages go to an
// unnamed temporary log, whose last lines are reported if it fails. Paths
// reach it as "file:" URLs, so that a colon in a name is no protocol.
//   MP4: H.264 with the soundtrack (AAC), the sound cut where the demo stops it
//        and padded with silence to the video's end.
//   GIF: no sound; at most 25 frames a second (GIF delays are centiseconds).
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstdint>
#include <string>

struct VideoSettings {
    std::string outputPath;  // where ffmpeg writes (a temporary name)
    bool inPlace = false;    // outputPath is a pipe or device: opened here and handed to ffmpeg
    bool gif = false;
    int width = 0, height = 0;
    int framesPerSecond = 50;
    std::string soundtrackPath;  // MP4 only
    int64_t soundEndSample = -1;  // MP4 only: silence from this sample of the soundtrack on; < 0: none
    // An ffmpeg that takes no frame, or writes nothing while finishing, for
    // this long is stuck: it is ended and the video fails.
    int stallSeconds = 30;
};

// Whether videos can be made here (PATH names an executable ffmpeg); if not,
// `problem` says why.
bool VideoEncoderFound(std::string& problem);

bool StartVideo(const VideoSettings& settings, std::string& error);

// One frame of width x height x 3 bytes. False once ffmpeg has stopped
// taking frames (it then failed; FinishVideo tells why).
bool WriteVideoFrame(const uint8_t* rgb, std::string& error);

// Ends the input and waits for ffmpeg; false with a message when it failed,
// stalled, or wrote a file that holds no frame.
bool FinishVideo(std::string& error);

// Stops ffmpeg without waiting for a finished file.
void AbortVideo();

// Kills ffmpeg at once and waits for it to be gone, so that it writes no
// more. Async-signal-safe: for a handler of a terminating signal.
void KillVideoEncoder();
