// headless.cpp - the headless backend: a virtual clock, no terminal,
// no sound device; records what the demo shows (trace, pictures, video).
//
// It runs on the virtual clock (core/virtual_clock.h): frame k (counting
// from 0) is the picture on screen from T = k * 1000 / F ms until the next
// one, and the music is at floor(T * R / 1000), so one command gives the
// same frames on every machine.
//
// Keys: SPACE is down at the first poll (the ready prompt) and up at the
// next; nothing else until the run's end, when ESC is down at the next poll,
// so the demo leaves through its normal ending. The run ends after the frame
// at which T reaches the end of the cue table plus 5 s, or --seconds S (with
// only --png, after the last frame a picture needs).
//
// Outputs, each written under a temporary name beside the requested one and
// renamed only when the run finished well:
//   --trace FILE   "VTRACE01", then per main-loop iteration (little-endian)
//                  int32 music position, int32 elapsed, int32 scene, int32
//                  frames written (0 or 1), and per frame its 4000 cells
//                  row-major as glyph byte, attribute low byte.
//   --png T:FILE   the frame on screen at T seconds (the last one written at
//                  or before T).
//   --video FILE   MP4 or GIF through ffmpeg, one video frame per frame.
// (A pipe or a device named as an output is written in place, and a
// symbolic link is followed: core/output_file.h.) A failure of any output ends
// the run early; the program then exits with code 2 after a message,
// leaving none of the requested files. So does SIGINT, SIGTERM or SIGHUP
// (on Windows Ctrl+C or the console closing): the handler stops ffmpeg,
// removes the temporaries and ends the program as that would have. Two outputs naming the same file are refused.
//
// The window backend on the virtual clock drives a headless run
// (headless_run.h): it shows the frames and gives the keys itself.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/system_calls.h"
#include "platform/core/console_model.h"
#include "platform/core/key_event.h"
#include "platform/core/output_file.h"
#include "platform/core/virtual_clock.h"
#include "platform/headless/headless_run.h"
#include "platform/pixels/cell_pixels.h"
#include "platform/headless/video.h"
#include "platform/sound/sound_clock.h"

namespace {

constexpr size_t TRACE_CELL_BYTES = (size_t)CONSOLE_ROWS * CONSOLE_COLUMNS * 2;

struct Picture {
    double seconds;
    int64_t frame;  // index of the frame on screen at that time
    OutputFile file;
    bool written = false;
};

struct Run {
    HeadlessOptions options;
    std::string soundtrackPath;  // the video's sound
    int64_t showEnd = 0;         // sample of the soundtrack at which the show ends
    int64_t lastFrame = -1;      // frames in the run: it ends once this many are written (-1: not yet known)
    int64_t polls = 0;
    bool escapePending = false;  // ESC goes down at the next poll
    bool escapeSent = false;
    bool finished = false;       // the main loop has seen ESC and ended
    int iterationFrames = 0;     // frames written in the current iteration
    int idleIterations = 0;      // iterations in a row without a frame
    std::string error;           // the first failure of an output

    bool tracing = false;
    OutputFile trace;
    FILE* traceFile = nullptr;
    std::vector<uint8_t> iterationCells;  // the current iteration's frames, trace layout

    std::vector<Picture> pictures;

    bool video = false;
    bool videoStarted = false;
    OutputFile videoFile;
    std::vector<uint8_t> rgb;

    bool progress = false;  // standard error is a terminal
    int shownPercent = -1;
    DWORD lastProgressTick = 0;
};

Run* State = nullptr;

void HeadlessSleep(DWORD) {}

void Fail(const std::string& message) {
    if (State->error.empty()) State->error = message;
    State->escapePending = true;
}

void HeadlessReadInput(std::vector<INPUT_RECORD>& events) {
    const int64_t poll = State->polls++;
    if (poll == 0) {
        events.push_back(KeyEventRecord(VK_SPACE, true));
    } else if (poll == 1) {
        events.push_back(KeyEventRecord(VK_SPACE, false));
    } else if (State->escapePending && !State->escapeSent) {
        events.push_back(KeyEventRecord(VK_ESCAPE, true));
        State->escapeSent = true;
    }
}

// Start-up texts: plain, to standard error where that is a terminal, which
// shows them above the progress bar. Into a file or a pipe a rendering writes
// only its warnings and errors (the problem lines name the file that failed).
void HeadlessTextWritten(const char* text, DWORD length) {
    if (!State->progress) return;
    fwrite(text, 1, length, stderr);
    fflush(stderr);
}

int TrackRate() {
    const int rate = SoundTrackRate();
    return rate > 0 ? rate : 44100;
}

// Set up at the first frame, when the soundtrack (and so its rate) is loaded.
void BeginFrames() {
    const int64_t f = State->options.framesPerSecond;
    const int64_t rate = TrackRate();
    if (State->options.seconds >= 0) {
        // the first frame count k with k * 1000 / F >= S * 1000
        State->lastFrame = (int64_t)std::ceil(State->options.seconds * f - 1e-9);
    } else {
        State->lastFrame = VirtualClockFrameAt(State->showEnd, (int)rate, END_SCENE_MILLISECONDS);
    }
    if (State->lastFrame < 1) State->lastFrame = 1;
    // The frame written after the last poll without ESC is the run's last.
    const int64_t framesShown = State->lastFrame + 1;
    for (const Picture& picture : State->pictures)
        if (picture.frame >= framesShown) {
            char message[200];
            snprintf(message, sizeof message, "--png %g: the rendering ends at %.3f s", picture.seconds,
                     (double)framesShown / f);
            Fail(message);
            return;
        }
    if (!State->tracing && !State->video && !State->pictures.empty()) {
        int64_t needed = 0;
        for (const Picture& picture : State->pictures) needed = std::max(needed, picture.frame);
        State->lastFrame = std::max<int64_t>(needed, 1);  // frame `needed` is written after the last poll
    }
    if (State->video) {
        VideoSettings settings;
        settings.outputPath = OutputWritePath(State->videoFile);
        settings.inPlace = State->videoFile.inPlace;
        settings.gif = State->options.videoPath.size() >= 4 &&
                       State->options.videoPath.compare(State->options.videoPath.size() - 4, 4, ".gif") == 0;
        settings.width = PictureWidth(State->options.videoScale);
        settings.height = PictureHeight(State->options.videoScale);
        settings.framesPerSecond = (int)f;
        settings.soundtrackPath = State->soundtrackPath;
        // The demo stops the music at the end of the first iteration that reads
        // a position at or past the end of the cue table: the one that starts
        // at frame count k = ceil(showEnd * F / R) and writes frame k,
        // which moves the clock to k + 1 before the music stops.
        const int64_t stopFrame = (State->showEnd * f + rate - 1) / rate;
        settings.soundEndSample = (stopFrame + 1) * rate / f;
        State->rgb.resize((size_t)settings.width * settings.height * 3);
        std::string error;
        if (!StartVideo(settings, error)) {
            Fail(error);
            return;
        }
        State->videoStarted = true;
    }
}

void ShowProgress(bool done) {
    if (!State->progress || State->lastFrame <= 0) return;
    const int64_t total = State->lastFrame + 1;
    int percent = (int)(VirtualClockFrames() * 100 / total);
    if (percent > 100 || done) percent = 100;
    const DWORD now = MonotonicTickCount();
    if (!done && (percent == State->shownPercent || now - State->lastProgressTick < 100)) return;
    State->shownPercent = percent;
    State->lastProgressTick = now;
    const int width = 40, filled = percent * width / 100;
    const double f = State->options.framesPerSecond;
    fprintf(stderr, "\rvorpaline: rendering [%.*s%*s] %3d%%  %.1f of %.1f s", filled,
            "########################################", width - filled, "", percent, (double)VirtualClockFrames() / f,
            (double)total / f);
    if (done) fputc('\n', stderr);
    fflush(stderr);
}

void HeadlessCellsWritten(const SMALL_RECT&) {
    if (VirtualClockFrames() == 0 && State->lastFrame < 0) BeginFrames();
    const ConsoleModel& console = CurrentConsole();
    const int64_t frame = VirtualClockFrames();
    if (State->tracing) {
        const size_t at = State->iterationCells.size();
        State->iterationCells.resize(at + TRACE_CELL_BYTES);
        uint8_t* out = State->iterationCells.data() + at;
        for (int y = 0; y < CONSOLE_ROWS; y++)
            for (int x = 0; x < CONSOLE_COLUMNS; x++) {
                *out++ = (uint8_t)(console.cells[y][x].Char.UnicodeChar & 0xFF);
                *out++ = (uint8_t)(console.cells[y][x].Attributes & 0xFF);
            }
    }
    for (Picture& picture : State->pictures)
        if (picture.frame == frame && State->error.empty()) {
            const std::vector<uint8_t> png = EncodeCellsPng(console.cells, State->options.videoScale);
            std::string error;
            if (!WriteOutputFile(picture.file, png.data(), png.size(), error))
                Fail(error);
            else
                picture.written = true;
        }
    if (State->videoStarted && State->error.empty()) {
        DrawCellsRgb(console.cells, State->options.videoScale, State->rgb.data());
        std::string error;
        if (!WriteVideoFrame(State->rgb.data(), error)) {
            // ffmpeg has gone: its exit status and messages say why.
            State->videoStarted = false;
            FinishVideo(error);
            Fail(error);
        }
    }
    VirtualClockFrameWritten();
    State->iterationFrames++;
    if (State->lastFrame >= 0 && VirtualClockFrames() >= State->lastFrame) State->escapePending = true;
    ShowProgress(false);
}

void PutInt32(std::vector<uint8_t>& out, int32_t value) {
    const uint32_t bits = (uint32_t)value;
    for (int shift = 0; shift < 32; shift += 8) out.push_back((uint8_t)(bits >> shift));
}

void HeadlessNoteIteration(int32_t musicPosition, int32_t elapsed, int32_t scene) {
    if (State->tracing && State->traceFile && State->error.empty()) {
        std::vector<uint8_t> record;
        PutInt32(record, musicPosition);
        PutInt32(record, elapsed);
        PutInt32(record, scene);
        PutInt32(record, State->iterationFrames);
        record.insert(record.end(), State->iterationCells.begin(), State->iterationCells.end());
        if (fwrite(record.data(), 1, record.size(), State->traceFile) != record.size())
            Fail(OutputFileProblem(State->trace.path, "write", errno));
    }
    State->iterationCells.clear();
    // A loop that writes no frames would never move the clock: end it.
    State->idleIterations = State->iterationFrames == 0 ? State->idleIterations + 1 : 0;
    if (State->idleIterations > 1000) Fail("the demo stopped writing frames");
    State->iterationFrames = 0;
    if (State->escapeSent) {
        State->finished = true;
        ShowProgress(true);
    }
}

void DiscardAll() {
    if (State->traceFile) fclose(State->traceFile);
    State->traceFile = nullptr;
    DiscardOutputFile(State->trace);
    for (Picture& picture : State->pictures) DiscardOutputFile(picture.file);
    if (State->videoStarted) AbortVideo();
    State->videoStarted = false;
    DiscardOutputFile(State->videoFile);
}

// Completes every output, or none: true when all are under their names.
bool CompleteAll(std::string& error) {
    if (State->traceFile) {
        const bool bad = ferror(State->traceFile) != 0;
        const int closed = fclose(State->traceFile);
        State->traceFile = nullptr;
        if (bad || closed != 0) {
            error = OutputFileProblem(State->trace.path, "write", errno);
            return false;
        }
    }
    for (const Picture& picture : State->pictures)
        if (!picture.written) {
            char message[200];
            snprintf(message, sizeof message, "--png %g: no frame was shown at that time", picture.seconds);
            error = message;
            return false;
        }
    if (State->videoStarted) {
        if (State->progress) fputs("vorpaline: finishing the video...\n", stderr);
        State->videoStarted = false;
        if (!FinishVideo(error)) return false;
    }
    if (State->tracing && !PublishOutputFile(State->trace, error)) return false;
    for (Picture& picture : State->pictures)
        if (!PublishOutputFile(picture.file, error)) return false;
    if (State->video && !PublishOutputFile(State->videoFile, error)) return false;
    return true;
}

// ---- ended from outside ----

// Runs in a signal handler (on Windows, the console's control handler).
void EndedFromOutside() {
    KillVideoEncoder();
    RemoveOutputTemporaries();
}

void HeadlessStop() {
    if (!State) return;
    Run* run = State;
    std::string error = run->error;
    bool ok = false;
    if (run->finished && error.empty()) ok = CompleteAll(error);
    if (!ok) DiscardAll();
    const bool failed = !error.empty();
    delete run;
    State = nullptr;
    OnEndingFromOutside(nullptr);
    if (failed) {
        // The demo itself ended well; the rendering did not.
        fprintf(stderr, "vorpaline: %s\n", error.c_str());
        fflush(nullptr);
        std::_Exit(2);
    }
}

const PlatformBackend HeadlessBackend = {
    "headless",
    HeadlessStop,
    VirtualClockTickCount,
    HeadlessSleep,
    HeadlessReadInput,
    nullptr,  // waitForKey: nobody can answer "pause"
    HeadlessTextWritten,
    HeadlessCellsWritten,
    nullptr,  // consoleChanged
    HeadlessNoteIteration,
    nullptr,  // pauseCommand
};

const PlatformBackend* StartFailed(const std::string& message) {
    fprintf(stderr, "vorpaline: %s\n", message.c_str());
    DiscardAll();
    delete State;
    State = nullptr;
    OnEndingFromOutside(nullptr);
    return nullptr;
}

// The outputs made so far, with the option that named each.
struct Named {
    const OutputFile* file;
    std::string option;
};

// Refuses a second output into a file an earlier one already writes.
bool SameFileTwice(std::vector<Named>& named, const OutputFile& file, const std::string& option,
                   std::string& error) {
    for (const Named& other : named)
        if (other.file->identity == file.identity) {
            error = file.path + " is named by both " + other.option + " and " + option + "; each output needs a file of its own";
            return true;
        }
    named.push_back({&file, option});
    return false;
}

}  // namespace

bool HeadlessEscapeDue() { return State && State->escapePending && !State->escapeSent; }

void HeadlessEscapeGiven() {
    if (State) State->escapeSent = true;
}

bool HeadlessFinished() { return State && State->finished; }

bool HeadlessFailed() { return State && !State->error.empty(); }

const PlatformBackend* StartHeadlessBackend(const PlatformOptions& options) {
    if (State) return &HeadlessBackend;
    State = new Run;
    State->options = options.headless;
    State->soundtrackPath = options.soundtrackPath;
    State->showEnd = options.showEndSample;
    const HeadlessOptions& o = State->options;
    if (o.framesPerSecond < 1) return StartFailed("--fps wants a whole number from 1 to 1000");
    if (o.videoScale < 1) return StartFailed("--scale wants a whole number from 1 to 8");
    std::string error;
    OnEndingFromOutside(EndedFromOutside);
    State->pictures.reserve(o.pictures.size());  // Named points into it
    std::vector<Named> named;
    if (!o.videoPath.empty()) {
        if (!VideoEncoderFound(error)) return StartFailed(error);
        if (!CreateOutputFile(o.videoPath, State->videoFile, error)) return StartFailed(error);
        if (SameFileTwice(named, State->videoFile, "--video", error)) return StartFailed(error);
        State->video = true;
    }
    for (const auto& [seconds, path] : o.pictures) {
        Picture picture;
        picture.seconds = seconds;
        // frame k is on screen from k / F seconds on
        picture.frame = (int64_t)std::floor(seconds * o.framesPerSecond + 1e-9);
        State->pictures.push_back(picture);
        if (!CreateOutputFile(path, State->pictures.back().file, error)) return StartFailed(error);
        char option[64];
        snprintf(option, sizeof option, "--png %g", seconds);
        if (SameFileTwice(named, State->pictures.back().file, option, error)) return StartFailed(error);
        if (o.seconds >= 0 && picture.frame > (int64_t)std::ceil(o.seconds * o.framesPerSecond - 1e-9)) {
            char message[200];
            snprintf(message, sizeof message, "--png %g is after the end of the rendering (--seconds %g)", seconds,
                     o.seconds);
            return StartFailed(message);
        }
    }
    if (!o.tracePath.empty()) {
        if (!CreateOutputFile(o.tracePath, State->trace, error)) return StartFailed(error);
        if (SameFileTwice(named, State->trace, "--trace", error)) return StartFailed(error);
        State->traceFile = OpenOutputFile(State->trace);
        if (!State->traceFile) return StartFailed(OutputFileProblem(o.tracePath, "write", errno));
        State->tracing = true;
        if (fwrite("VTRACE01", 1, 8, State->traceFile) != 8)
            return StartFailed(OutputFileProblem(o.tracePath, "write", errno));
    }
    State->progress = StandardErrorIsTerminal();
    VirtualClockStart(o.framesPerSecond);
    return &HeadlessBackend;
}

extern const BackendBootstrap HeadlessBootstrap = {BackendKind::Headless, nullptr, StartHeadlessBackend};
