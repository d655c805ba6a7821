// video.cpp - the ffmpeg process and the pipe that feeds it.
#include "platform/headless/video.h"
#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

static volatile sig_atomic_t Encoder = -1;  // read by KillVideoEncoder in a signal handler
static int FramePipe = -1;
static FILE* EncoderLog = nullptr;
static size_t FrameBytes = 0;

static bool FindFfmpeg() {
    const char* path = getenv("PATH");
    if (!path) return false;
    std::string list = path;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string directory = list.substr(start, end - start);
        if (directory.empty()) directory = ".";
        const std::string candidate = directory + "/ffmpeg";
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool VideoEncoderFound(std::string& problem) {
    if (FindFfmpeg()) return true;
    problem = "ffmpeg was not found; it is needed for --video (install the ffmpeg package)";
    return false;
}

// The last lines ffmpeg wrote, for the failure message.
static std::string LogTail() {
    if (!EncoderLog) return "";
    fflush(EncoderLog);
    long size = 0;
    if (fseek(EncoderLog, 0, SEEK_END) == 0) size = ftell(EncoderLog);
    const long keep = 600;
    fseek(EncoderLog, size > keep ? size - keep : 0, SEEK_SET);
    std::string text(keep, '\0');
    text.resize(fread(text.data(), 1, text.size(), EncoderLog));
    if (size > keep) {
        const size_t line = text.find('\n');
        text = line == std::string::npos ? text : text.substr(line + 1);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

static void CloseLog() {
    if (EncoderLog) fclose(EncoderLog);
    EncoderLog = nullptr;
}

bool StartVideo(const VideoSettings& settings, std::string& error) {
    // A failed ffmpeg must not end the program through the pipe.
    signal(SIGPIPE, SIG_IGN);
    const std::string size = std::to_string(settings.width) + "x" + std::to_string(settings.height);
    const std::string rate = std::to_string(settings.framesPerSecond);
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-loglevel", "error", "-y",
                                     "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", size,
                                     "-framerate", rate, "-i", "-"};
    if (settings.gif) {
        const int gifRate = settings.framesPerSecond > 25 ? 25 : settings.framesPerSecond;
        args.insert(args.end(), {"-vf", "fps=" + std::to_string(gifRate) +
                                            ",split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=dither=bayer:bayer_scale=3",
                                 "-loop", "0", "-f", "gif"});
    } else {
        args.insert(args.end(), {"-i", "file:" + settings.soundtrackPath, "-map", "0:v:0", "-map", "1:a:0"});
        std::string sound = "apad";
        if (settings.soundEndSample >= 0) sound = "atrim=end_sample=" + std::to_string(settings.soundEndSample) + ",apad";
        args.insert(args.end(), {"-af", sound, "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt",
                                 "yuv420p", "-c:a", "aac", "-b:a", "192k", "-shortest", "-movflags", "+faststart",
                                 "-f", "mp4"});
    }
    // A pipe or device is opened here (as /dev/stdout it means our standard
    // output, not ffmpeg's) and handed over as descriptor 3.
    const int OUTPUT_DESCRIPTOR = 3;
    int output = -1;
    if (settings.inPlace) {
        output = open(settings.outputPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (output < 0) {
            error = "cannot write " + settings.outputPath + ": " + strerror(errno);
            return false;
        }
        args.push_back("pipe:" + std::to_string(OUTPUT_DESCRIPTOR));
    } else {
        args.push_back("file:" + settings.outputPath);
    }

    EncoderLog = tmpfile();
    int pipeEnds[2];
    if (!EncoderLog || pipe2(pipeEnds, O_CLOEXEC) != 0) {
        error = std::string("cannot start ffmpeg: ") + strerror(errno);
        CloseLog();
        if (output >= 0) close(output);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(EncoderLog), STDERR_FILENO);
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, OUTPUT_DESCRIPTOR);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // We ignore SIGPIPE while feeding the pipe; ffmpeg gets the default back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t encoder = -1;
    const int result = posix_spawnp(&encoder, "ffmpeg", &actions, &attributes, argv.data(), environ);
    Encoder = result == 0 ? encoder : -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[0]);
    if (output >= 0) close(output);
    if (result != 0) {
        error = result == ENOENT ? "ffmpeg was not found; it is needed for --video (install the ffmpeg package)"
                                 : std::string("cannot start ffmpeg: ") + strerror(result);
        close(pipeEnds[1]);
        CloseLog();
        Encoder = -1;
        return false;
    }
    FramePipe = pipeEnds[1];
    FrameBytes = (size_t)settings.width * settings.height * 3;
    return true;
}

bool WriteVideoFrame(const uint8_t* rgb, std::string& error) {
    if (FramePipe < 0) return false;
    size_t done = 0;
    while (done < FrameBytes) {
        const ssize_t n = write(FramePipe, rgb + done, FrameBytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "ffmpeg stopped taking frames";
            close(FramePipe);
            FramePipe = -1;
            return false;
        }
        done += (size_t)n;
    }
    return true;
}

static int WaitForEncoder() {
    int status = 0;
    while (waitpid((pid_t)Encoder, &status, 0) < 0 && errno == EINTR) {
    }
    Encoder = -1;
    return status;
}

void KillVideoEncoder() {
    const pid_t encoder = (pid_t)Encoder;
    if (encoder <= 0) return;
    const int savedErrno = errno;
    kill(encoder, SIGKILL);
    while (waitpid(encoder, nullptr, 0) < 0 && errno == EINTR) {
    }
    Encoder = -1;
    errno = savedErrno;
}

bool FinishVideo(std::string& error) {
    if (FramePipe >= 0) close(FramePipe);
    FramePipe = -1;
    if (Encoder < 0) {
        error = "ffmpeg did not run";
        return false;
    }
    const int status = WaitForEncoder();
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) {
        error = WIFEXITED(status) ? "ffmpeg failed (exit code " + std::to_string(WEXITSTATUS(status)) + ")"
                                  : "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
        const std::string tail = LogTail();
        if (!tail.empty()) error += ":\n" + tail;
    }
    CloseLog();
    return ok;
}

void AbortVideo() {
    if (FramePipe >= 0) close(FramePipe);
    FramePipe = -1;
    if (Encoder >= 0) {
        kill((pid_t)Encoder, SIGTERM);
        WaitForEncoder();
    }
    CloseLog();
}

bool PlatformMakesVideos() { return true; }
