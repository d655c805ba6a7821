// input_decoder.h - the key decoder of the terminal and plain-text backends
// (platform-internal).
//
// Pure functions over byte buffers, so they can be tested without a terminal.
//
// DecodeTerminalInput turns the bytes a terminal sends into INPUT_RECORD key
// events, one call per poll. A terminal reports no key releases: a press is
// released at the next poll, unless the kitty keyboard protocol is on, which
// reports real releases. It also picks out the replies to the start-up probes.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// ---- input ----

// How long a lone ESC (or an unfinished escape sequence) waits for the rest.
constexpr DWORD ESCAPE_GRACE_MS = 30;

// Virtual-key code of keys the console has no code for.
constexpr WORD VK_UNKNOWN_KEY = 0xFF;

struct KeyDecoder {
    bool kitty = false;           // the kitty keyboard protocol reports presses, repeats and releases
    std::string pending;          // an unfinished sequence from earlier reads
    DWORD pendingSince = 0;
    std::vector<INPUT_RECORD> releases;  // releases due at the next poll
    bool replies = false;         // probes are out: ESC ], ESC _ and ESC P start replies, not ALT keys
};

// What the terminal said besides keys.
struct TerminalReplies {
    bool deviceAttributes = false;  // the reply to the device attributes request (ends the probes)
    bool kittyKeyboard = false;     // the kitty keyboard protocol answered its probe
    int synchronizedOutput = -1;    // mode 2026: 1 supported, 0 not, -1 no reply
    int signal = 0;                 // Ctrl-C, Ctrl-\ or Ctrl-Z as a kitty key: the signal to raise
    bool palette = false;           // an OSC 4 colour query was answered
    uint16_t paletteKnown = 0;      // bit n: entry n (SGR numbering) was reported, in paletteRgb[n]
    uint32_t paletteRgb[16] = {};   // 0xRRGGBB
    bool kittyGraphics = false;     // the kitty graphics protocol answered its query with OK
    bool sixel = false;             // the device attributes list 4 (sixel graphics)
    int windowWidth = 0, windowHeight = 0;  // the text area in pixels (CSI 14 t), 0 unknown
    int cellWidth = 0, cellHeight = 0;      // a cell in pixels (CSI 16 t), 0 unknown
    int cursorColumn = 0;                   // a cursor position report's column (1 = leftmost), 0 none
};

// One poll: appends the releases due from the previous poll, then the key
// events of bytes (what was read now, possibly nothing) at time now.
void DecodeTerminalInput(KeyDecoder& decoder, const char* bytes, size_t length, DWORD now,
                         std::vector<INPUT_RECORD>& events, TerminalReplies& replies);
