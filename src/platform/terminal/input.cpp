// input.cpp - the terminal backend's keys (input.h).
#include "platform/terminal/input.h"

#include <utility>

#include "platform/terminal/session.h"
#include "platform/tty/keys.h"

namespace {

// Keys typed while the probes are out wait for the first poll; of a flood
// only the last few are kept.
const size_t MOST_EARLY_KEYS = 32;

struct Input {
    TtyKeys keys;                     // fd -1: no keyboard
    std::vector<INPUT_RECORD> early;  // keys typed while the probes were answered
};
Input Keyboard;  // the program's thread's alone

}  // namespace

void StartTerminalInput(void (*replies)(const TerminalReplies& replies)) {
    Keyboard.keys = TtyKeys();
    Keyboard.keys.fd = TerminalKeyboardFd();
    Keyboard.keys.replies = replies;
    Keyboard.early.clear();
}

void ExpectReplies(bool expect) { Keyboard.keys.decoder.replies = expect; }
void DecodeKittyKeys() { Keyboard.keys.decoder.kitty = true; }

TerminalReplies ReadEarlyInput() {
    const TerminalReplies replies = ReadTtyKeys(Keyboard.keys, Keyboard.early);
    std::vector<INPUT_RECORD>& early = Keyboard.early;
    if (early.size() > MOST_EARLY_KEYS) early.erase(early.begin(), early.end() - MOST_EARLY_KEYS);
    return replies;
}

void ReadTerminalInput(std::vector<INPUT_RECORD>& events) {
    if (!Keyboard.early.empty()) {
        events.insert(events.end(), Keyboard.early.begin(), Keyboard.early.end());
        Keyboard.early.clear();
    }
    if (Keyboard.keys.fd >= 0) ReadTtyKeys(Keyboard.keys, events);
}

bool WaitForTerminalKey() {
    if (Keyboard.keys.fd < 0) return false;
    std::vector<INPUT_RECORD> early;
    early.swap(Keyboard.early);
    return WaitForTtyKey(Keyboard.keys, std::move(early));
}
