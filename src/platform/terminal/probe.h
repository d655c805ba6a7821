// probe.h - what the terminal can do, read from the environment and asked
// at start-up (platform-internal).
//
// The environment gives the colour depth (TERM, COLORTERM, and whether GNU
// screen is in between).
// The probes, answered while we wait at most PROBE_WAIT_MS for the device
// attributes reply, which every terminal sends and which comes last: DEC
// mode 2026 (synchronized updates; inside tmux used without asking), the
// kitty keyboard protocol (pushed with flags 2 and 8 for real key releases),
// REP (repeating the glyph before: a medium shade repeated once, then a
// cursor position report), OSC 4 colour queries (entries 0-15 in 16 colours,
// whose answers the colours are matched to; with --exact-palette entry 0,
// whether the terminal answers at all), and
// in the pixels mode the kitty graphics query and the cell and window sizes
// in pixels (sixel is among the device attributes).
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include "platform/platform.h"
#include "platform/terminal/encoder.h"
#include "platform/terminal/images.h"
#include "platform/terminal/view.h"
#include "platform/tty/input_decoder.h"

// From the environment: 24-bit where COLORTERM says so (not inside GNU
// screen, which cannot show them), 256 colours where TERM says so, 16
// otherwise; TERM=linux has no bright backgrounds.
TerminalColourSupport ColourSupportOf(const char* term, const char* colourTerm, bool insideScreen = false);
// Whether the program runs inside GNU screen: STY set, or TERM=screen* outside tmux.
bool InsideScreen(const char* term, const char* sty, const char* tmux);

// Sends the probes, reads the replies and decides: whether the screen
// repeats glyphs, the pixels mode's protocol and cell size (and the view's
// mode for what it does not show), the palette. Problems go to standard
// error: an option that the terminal cannot follow.
void ProbeTerminal(const TerminalOptions& options, TerminalScreen& screen, TerminalView& view, ImageScreen& pixels);

// What any read of the keyboard brings besides keys, at any time: whether
// updates are synchronized, the kitty keyboard protocol. StartTerminalInput
// (input.h) hands the keyboard's replies here.
void TakeReplies(const TerminalReplies& replies);
