// terminal_codec.h - the terminal backend's byte encoder and key decoder (platform-internal).
//
// Pure functions over byte buffers, so they can be tested without a terminal.
//
// EncodeTerminalFrame turns the console model into the bytes that bring a
// terminal from what it shows (TerminalScreen) to the new frame: only the
// cells that differ, with the cheapest cursor moves and colour changes, code
// page 437 glyphs as UTF-8, colours as 16 SGR colours or exact 24-bit RGB.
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

#include "platform/core/console_model.h"
#include "platform/wintypes.h"

// UTF-8 of a code page 437 glyph; 0 and 255 show as a space.
const char* Cp437Utf8(uint8_t glyph);

// Colour number meaning "whatever is in effect": the foreground of a blank
// cell and the background of a full block are never seen.
constexpr uint8_t ANY_COLOUR = 16;

struct TerminalCell {
    uint8_t glyph, foreground, background;
};

// What the terminal shows, as far as the encoder knows.
struct TerminalScreen {
    int columns = CONSOLE_COLUMNS, rows = CONSOLE_ROWS;  // the terminal's size; cells beyond are clipped
    bool trueColour = false;      // 24-bit SGR colours instead of the 16 SGR colours
    bool synchronized = false;    // wrap each update in DEC mode 2026
    bool valid = false;           // false: contents unknown; the next frame clears and repaints
    TerminalCell cells[CONSOLE_ROWS][CONSOLE_COLUMNS] = {};
    int cursorX = -1, cursorY = -1;  // -1: unknown; cursorX == columns: at the right edge, wrap pending
    int foreground = -1, background = -1;  // SGR colours in effect, -1 unknown
    bool cursorVisible = true;
    bool titleKnown = false;
    std::string title;
};

// Appends to out the bytes that make the terminal show the model's cells,
// cursor and title; appends nothing when it already does.
void EncodeTerminalFrame(TerminalScreen& screen, const ConsoleModel& model, std::string& out);

// Forgets what the terminal shows (after a resize, or after the terminal was
// given back for a while): the next frame repaints everything and the title.
void InvalidateTerminalScreen(TerminalScreen& screen);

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
};

// What the terminal said besides keys.
struct TerminalReplies {
    bool deviceAttributes = false;  // the reply to the device attributes request (ends the probes)
    bool kittyKeyboard = false;     // the kitty keyboard protocol answered its probe
    int synchronizedOutput = -1;    // mode 2026: 1 supported, 0 not, -1 no reply
    int signal = 0;                 // Ctrl-C, Ctrl-\ or Ctrl-Z as a kitty key: the signal to raise
};

// One poll: appends the releases due from the previous poll, then the key
// events of bytes (what was read now, possibly nothing) at time now.
void DecodeTerminalInput(KeyDecoder& decoder, const char* bytes, size_t length, DWORD now,
                         std::vector<INPUT_RECORD>& events, TerminalReplies& replies);
