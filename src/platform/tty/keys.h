// keys.h - the keys of a terminal of one's own (platform-internal): reading
// what it sent without waiting, decoded (input_decoder.h), and waiting for
// a key press.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <vector>

#include "platform/tty/input_decoder.h"

struct TtyKeys {
    int fd = -1;  // in raw mode (device.h), so reads never wait
    KeyDecoder decoder;
    // What the terminal said besides keys, for the backend that asked; null:
    // nothing is asked.
    void (*replies)(const TerminalReplies& replies) = nullptr;
};

// Reads all the terminal has sent, without waiting, and decodes it as one
// poll, appending the key events. The replies go to keys.replies; then a
// signal the keys ask for (Ctrl-C as a kitty key) is raised.
TerminalReplies ReadTtyKeys(TtyKeys& keys, std::vector<INPUT_RECORD>& events);

// Waits for a key press, looking first at events read before; false when the
// terminal is gone.
bool WaitForTtyKey(TtyKeys& keys, std::vector<INPUT_RECORD> events);
