// plain.cpp - the plain-text backend, for a standard output that is no
// terminal (or a terminal that can show nothing but text: TERM=dumb).
//
// Loader texts go to standard output exactly as written, flushed at once, so
// the start-up texts can be compared byte for byte; frames are not drawn (the
// console model still keeps them, so screenshots work).
//
// Keys come from the controlling terminal, as less and vim read them, when
// there is one and we are in its foreground: /dev/tty in raw mode (ISIG
// kept, so Ctrl-C works), decoded as the terminal backend decodes them, and
// put back as it was however the program ends (tty/). "pause" waits for a
// key only when a person can see its prompt (standard input or output is a
// terminal).
//
// With no terminal at all nobody can press ESC, so the show ends by itself
// as the headless renderer's does: ESC comes down END_SCENE_MILLISECONDS
// after the music has reached the end of the show.
#include <unistd.h>

#include <cstdio>

#include "platform/core/backend.h"
#include "platform/core/key_event.h"
#include "platform/core/system_calls.h"
#include "platform/core/virtual_clock.h"
#include "platform/sound.h"
#include "platform/tty/device.h"
#include "platform/tty/keys.h"
#include "platform/tty/signals.h"

namespace {

TtyModes Modes;  // the controlling terminal's; fd -1: there is none
TtyKeys Keys;

// The show's end, where no key can end it.
struct ShowEnd {
    int64_t sample = 0;  // where the music reaches the end of the show; 0: never
    bool reached = false;
    DWORD reachedAt = 0;
    bool escapeSent = false;
};
ShowEnd End;

const TtySignalHandlers PlainSignals = {
    [] { RestoreTtyModes(Modes, false); },
    [] { return RestoreTtyModes(Modes, false); },
    [](bool wasRaw) {
        if (wasRaw) EnterRawModes(Modes);
    },
    false,
};

void PlainTextWritten(const char* text, DWORD length) {
    fwrite(text, 1, length, stdout);
    fflush(stdout);
}

void PlainReadInput(std::vector<INPUT_RECORD>& events) {
    if (Keys.fd >= 0) {
        ReadTtyKeys(Keys, events);
        return;
    }
    if (End.escapeSent || End.sample <= 0) return;
    const DWORD now = MonotonicTickCount();
    if (!End.reached && (int64_t)FSOUND_GetCurrentPosition(0) >= End.sample) {
        End.reached = true;
        End.reachedAt = now;
    }
    if (End.reached && (int64_t)(now - End.reachedAt) >= END_SCENE_MILLISECONDS) {
        events.push_back(KeyEventRecord(VK_ESCAPE, true));
        End.escapeSent = true;
    }
}

bool PlainWaitForKey() {
    if (Keys.fd < 0 || (!isatty(STDIN_FILENO) && !isatty(STDOUT_FILENO))) return false;
    return WaitForTtyKey(Keys, {});
}

void PlainStop() {
    fflush(stdout);
    RestoreTtyModes(Modes, false);
    RemoveTtySignals();
    if (Modes.fd >= 0) close(Modes.fd);
    Modes = TtyModes();
    Keys.fd = -1;
}

const PlatformBackend PlainTextBackend = {
    "plain text",
    PlainStop,
    nullptr,  // tickCount: the monotonic clock
    nullptr,  // sleep
    PlainReadInput,
    PlainWaitForKey,
    PlainTextWritten,
    nullptr,  // cellsWritten: frames are not drawn
    nullptr,  // consoleChanged
    nullptr,  // noteIteration
    nullptr,  // pauseCommand
};

}  // namespace

static const PlatformBackend* StartPlainTextBackend(const PlatformOptions& options) {
    End = ShowEnd();
    End.sample = options.showEndSample;
    Keys = TtyKeys();
    Modes = TtyModes();
    const int fd = OpenForegroundTerminal();
    if (fd >= 0 && !ReadTtyModes(Modes, fd)) close(fd);
    if (Modes.fd >= 0) {
        Keys.fd = Modes.fd;
        InstallTtySignals(PlainSignals);
        EnterRawModes(Modes);
    }
    return &PlainTextBackend;
}

namespace {
bool AlwaysHere(const PlatformOptions&) { return true; }
}  // namespace

// The last resort of the automatic choice: it runs anywhere.
extern const BackendBootstrap PlainTextBootstrap = {BackendKind::PlainText, AlwaysHere, StartPlainTextBackend};
