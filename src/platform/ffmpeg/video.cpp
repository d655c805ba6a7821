// video.cpp - the ffmpeg process and the pipe that feeds it.
#include "platform/headless/video.h"
#include "platform/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Runs one ffmpeg process at a time and turns raw RGB frames written to its standard input into an
// MP4 or a GIF. StartVideo builds the command line and spawns the process, WriteVideoFrame feeds
// the pipe, and FinishVideo closes it, waits and checks the result; AbortVideo or KillVideoEncoder
// ends the process early. They share the process id, the pipe, the log and the settings as
// file-level state, so the calls must come in that order. After a failed write, FinishVideo still
// has to run to collect the process and its messages.
extern char** environ;

// -1 while there is no process to signal or wait for. It goes back to -1 once the process has been
// waited for, because the system may then give its id to another one.
static volatile sig_atomic_t Encoder = -1;  // read by KillVideoEncoder in a signal handler
static int FramePipe = -1;  // non-blocking, so that a stalled ffmpeg is noticed
static FILE* EncoderLog = nullptr;
static size_t FrameBytes = 0;
static VideoSettings Settings;  // of the video being made

using StallClock = std::chrono::steady_clock;

// Walks PATH one entry at a time without starting anything. An empty entry means the current
// directory, and the loop runs while start <= size so that a trailing colon counts as one:
// "/usr/bin:" has size 9, and the second round starts at 9 and tries "./ffmpeg".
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
    // Call this only once ffmpeg has ended: it shares the file position with this stream, so
    // seeking here would move where a running ffmpeg writes.
    if (!EncoderLog) return "";
    fflush(EncoderLog);
    long size = 0;
    if (fseek(EncoderLog, 0, SEEK_END) == 0) size = ftell(EncoderLog);
    const long keep = 600;
    fseek(EncoderLog, size > keep ? size - keep : 0, SEEK_SET);
    std::string text(keep, '\0');
    text.resize(fread(text.data(), 1, text.size(), EncoderLog));
    // The cut usually falls inside a line, so the partial first line is dropped. A log of 1000
    // bytes is read from byte 400 and shown from the next line start on; without a newline the
    // whole piece stays.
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
        // GIF output is capped at 25 frames a second: 60 becomes 25, while 10 stays 10.
        const int gifRate = settings.framesPerSecond > 25 ? 25 : settings.framesPerSecond;
        // The frames are split in two: one copy yields the palette, the other is drawn with it.
        args.insert(args.end(), {"-vf", "fps=" + std::to_string(gifRate) +
                                            ",split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=dither=bayer:bayer_scale=3",
                                 "-loop", "0", "-f", "gif"});
    } else {
        // The frames on the pipe are input 0 and the soundtrack is input 1, as the maps expect.
        // The "file:" prefix keeps a colon in a path from being read as a protocol name.
        args.insert(args.end(), {"-i", "file:" + settings.soundtrackPath, "-map", "0:v:0", "-map", "1:a:0"});
        std::string sound = "apad";
        // The track is cut at the given sample, or not at all when it is negative. apad then adds
        // endless silence, so that -shortest ends the file with the picture even if the music is
        // shorter.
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
        // There is no O_CREAT, so the target must already exist.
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
    // Close-on-exec keeps ffmpeg from inheriting the write end. If it held one, closing ours would
    // never give it the end of its input.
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
    // This comes last because the pipe or the log may itself be descriptor 3; both have been
    // copied to their places by now.
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, OUTPUT_DESCRIPTOR);
    std::vector<char*> argv;
    // These pointers lead into the strings in args, which must stay unchanged until the spawn
    // returns.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // We ignore SIGPIPE while feeding the pipe; ffmpeg gets the default back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // In a process group of its own, ffmpeg does not get the terminal's Ctrl+C; this program
    // decides when it ends.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t encoder = -1;
    const int result = posix_spawnp(&encoder, "ffmpeg", &actions, &attributes, argv.data(), environ);
    Encoder = result == 0 ? encoder : -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Only ffmpeg may hold the read end. With a copy open here, a write after its death would fill
    // the pipe and stall instead of failing at once.
    close(pipeEnds[0]);
    if (output >= 0) close(output);
    if (result != 0) {
        // posix_spawnp returns the error number itself, so errno is not used here.
        error = result == ENOENT ? "ffmpeg was not found; it is needed for --video (install the ffmpeg package)"
                                 : std::string("cannot start ffmpeg: ") + strerror(result);
        close(pipeEnds[1]);
        CloseLog();
        Encoder = -1;
        return false;
    }
    FramePipe = pipeEnds[1];
    fcntl(FramePipe, F_SETFL, fcntl(FramePipe, F_GETFL) | O_NONBLOCK);
    // Three bytes a pixel: 640 x 400 gives 768000. The cast comes first so that the product is
    // computed as size_t.
    FrameBytes = (size_t)settings.width * settings.height * 3;
    Settings = settings;
    return true;
}

static std::string StallText(const char* doing) {
    return std::string("ffmpeg ") + doing + " for " + std::to_string(Settings.stallSeconds) + " s and was stopped";
}

// Sends one whole frame; rgb must hold FrameBytes bytes. The pipe may take it in pieces, and the
// stall time runs from the last piece taken, not from the start of the frame. Every failure leaves
// the pipe closed, and later calls return false without a text.
bool WriteVideoFrame(const uint8_t* rgb, std::string& error) {
    if (FramePipe < 0) return false;
    size_t done = 0;
    StallClock::time_point progress = StallClock::now();
    while (done < FrameBytes) {
        const ssize_t n = write(FramePipe, rgb + done, FrameBytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto waited = StallClock::now() - progress;
            const auto left = std::chrono::seconds(Settings.stallSeconds) - waited;
            if (left <= StallClock::duration::zero()) {
                error = StallText("took no frames");
                // This also clears Encoder, by which FinishVideo knows to keep the stall message
                // already in error.
                KillVideoEncoder();
                close(FramePipe);
                FramePipe = -1;
                return false;
            }
            struct pollfd p = {FramePipe, POLLOUT, 0};
            // The conversion rounds down, so 0.4 ms left would give a wait of 0 and a busy loop;
            // the extra millisecond prevents that.
            poll(&p, 1, (int)std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1);
            continue;
        }
        // With SIGPIPE ignored, a dead ffmpeg shows up here as a failed write. Encoder stays set
        // so that FinishVideo can fetch the exit status.
        if (n <= 0) {
            error = "ffmpeg stopped taking frames";
            close(FramePipe);
            FramePipe = -1;
            return false;
        }
        done += (size_t)n;
        progress = StallClock::now();
    }
    return true;
}

// How far ffmpeg has got: what it has written to its file and its log.
static int64_t EncoderProgress() {
    int64_t total = 0;
    struct stat info;
    if (!Settings.inPlace && stat(Settings.outputPath.c_str(), &info) == 0) total += info.st_size;
    if (EncoderLog && fstat(fileno(EncoderLog), &info) == 0) total += info.st_size;
    return total;
}

// Whether the finished file holds a frame: a GIF with an image in it; an MP4
// whose top-level boxes include the index (moov) and media data (mdat)
// that is not empty.
static bool HoldsAFrame(const std::string& path, bool gif, std::string& why) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        why = std::string("cannot read what ffmpeg wrote: ") + strerror(errno);
        return false;
    }
    bool frame = false;
    unsigned char header[16];
    if (gif) {
        frame = fread(header, 1, 6, f) == 6 && (memcmp(header, "GIF87a", 6) == 0 || memcmp(header, "GIF89a", 6) == 0);
        bool image = false;
        for (int c; frame && !image && (c = fgetc(f)) != EOF;) image = c == 0x2C;  // an image descriptor
        frame = frame && image;
    } else {
        bool index = false, media = false;
        for (int boxes = 0; boxes < 10000; boxes++) {
            if (fread(header, 1, 8, f) != 8) break;
            // The size is big-endian and includes the header: 00 00 00 20 is 32 bytes, so 24 are
            // skipped to reach the next box.
            uint64_t size = (uint64_t)header[0] << 24 | header[1] << 16 | header[2] << 8 | header[3];
            uint64_t headerSize = 8;
            // Size 1 means that the real size follows as 64 bits, which makes the header 16 bytes
            // long.
            if (size == 1) {
                if (fread(header + 8, 1, 8, f) != 8) break;
                size = 0;
                for (int i = 8; i < 16; i++) size = size << 8 | header[i];
                headerSize = 16;
            }
            if (memcmp(header + 4, "moov", 4) == 0) index = true;
            if (memcmp(header + 4, "mdat", 4) == 0 && (size == 0 || size > headerSize)) media = true;
            // Size 0 means the box runs to the end of the file, so nothing follows. One smaller
            // than its own header would make the subtraction wrap around.
            if (size == 0 || size < headerSize || fseeko(f, (off_t)(size - headerSize), SEEK_CUR) != 0) break;
        }
        frame = index && media;
    }
    fclose(f);
    if (!frame) why = std::string("ffmpeg ended without error but wrote no frame to ") + path;
    return frame;
}

static int WaitForEncoder() {
    int status = 0;
    while (waitpid((pid_t)Encoder, &status, 0) < 0 && errno == EINTR) {
    }
    Encoder = -1;
    return status;
}

// Callable from a signal handler: it uses only kill and waitpid and puts errno back for the
// interrupted code. The check for <= 0 matters because kill treats 0 and -1 as whole sets of
// processes.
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
    // Closing the pipe is what tells ffmpeg that the frames are over; it has to happen before the
    // wait.
    if (FramePipe >= 0) close(FramePipe);
    FramePipe = -1;
    if (Encoder < 0) {
        if (error.empty()) error = "ffmpeg did not run";  // else: why it was stopped
        CloseLog();
        return false;
    }
    // ffmpeg finishes the file (x264's look-ahead, moving the index to the
    // front); as long as it writes something it is not stuck.
    int status = 0;
    int64_t written = EncoderProgress();
    StallClock::time_point progress = StallClock::now();
    for (;;) {
        // WNOHANG returns 0 while ffmpeg still runs, so the loop can watch its progress between
        // checks, every 20 ms.
        const pid_t ended = waitpid((pid_t)Encoder, &status, WNOHANG);
        if (ended == (pid_t)Encoder) break;
        if (ended < 0 && errno != EINTR) break;
        const int64_t now = EncoderProgress();
        if (now != written) written = now, progress = StallClock::now();
        if (StallClock::now() - progress >= std::chrono::seconds(Settings.stallSeconds)) {
            KillVideoEncoder();
            error = StallText("wrote nothing");
            CloseLog();
            return false;
        }
        struct timespec pause = {0, 20000000};
        nanosleep(&pause, nullptr);
    }
    Encoder = -1;
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // An output written in place may be a pipe that cannot be read back, so there the exit code
    // alone decides.
    if (ok && !Settings.inPlace) {
        ok = HoldsAFrame(Settings.outputPath, Settings.gif, error);
    } else if (!ok) {
        error = WIFEXITED(status) ? "ffmpeg failed (exit code " + std::to_string(WEXITSTATUS(status)) + ")"
                                  : "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
        const std::string tail = LogTail();
        if (!tail.empty()) error += ":\n" + tail;
    }
    CloseLog();
    return ok;
}

// Gives up on the video without judging the result. It returns only when ffmpeg has ended, so the
// caller can then remove the file; with nothing started it does nothing.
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
