// input.h - the terminal backend's keys (platform-internal): what the
// keyboard sent, decoded (tty/keys.h), with the keys typed while the start-up
// probes were answered first; and "pause"'s wait for a key.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <vector>

#include "platform/tty/input_decoder.h"

// Starts reading the session's keyboard (session.h) afresh; what it sends
// besides keys, at any time, goes to replies (the probes' TakeReplies).
void StartTerminalInput(void (*replies)(const TerminalReplies& replies));

// While the probes are out, ESC ], ESC _ and ESC P start replies, not ALT keys.
void ExpectReplies(bool expect);
// The kitty keyboard protocol is on: presses, repeats and releases are reported.
void DecodeKittyKeys();

// Reads what the keyboard sent (the replies, and keys for later) without
// waiting, while the probes are answered.
TerminalReplies ReadEarlyInput();

// One poll: the keys typed during the probes, then what the keyboard sent.
void ReadTerminalInput(std::vector<INPUT_RECORD>& events);

// Waits for a key press; false at once when there is no keyboard.
bool WaitForTerminalKey();
