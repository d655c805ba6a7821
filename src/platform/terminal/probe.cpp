// probe.cpp - the colours the environment names, the start-up probes and
// what their replies decide (probe.h).
#include "platform/terminal/probe.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/core/system_calls.h"
#include "platform/file_problem.h"
#include "platform/terminal/input.h"
#include "platform/terminal/session.h"
#include "platform/terminal/writer.h"

namespace {

// Every terminal answers the device attributes request, which ends the wait;
// a busy one may take a while. The pixels mode waits longer: without the
// answers it has nothing to show.
const int PROBE_WAIT_MS = 500;
const int PIXELS_PROBE_WAIT_MS = 3000;

const char PALETTE_QUERY[] = "\x1b]4;0;?\x1b\\";

// Asks for entries 0-15, for matching colours in 16-colour mode.
std::string PaletteQueries() {
    std::string queries;
    for (int n = 0; n < 16; n++) queries += "\x1b]4;" + std::to_string(n) + ";?\x1b\\";
    return queries;
}

// xterm's colours, but those the terminal reported (SGR numbering, red in bit 0).
TerminalPalette ReportedPalette(const TerminalReplies& replies) {
    TerminalPalette palette = XtermPalette();
    for (int ansi = 0; ansi < 16; ansi++)
        if (replies.paletteKnown & (1u << ansi)) {
            const int console = (ansi & 8) | ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2);
            palette.rgb[console] = replies.paletteRgb[ansi];
        }
    return palette;
}

// Sends the probes and reads the replies until the device attributes
// reply; keys typed meanwhile wait for the first poll.
TerminalReplies AskTerminal(const TerminalOptions& options, bool askPalette) {
    TerminalReplies all;
    const int keyboard = TerminalKeyboardFd();
    if (keyboard < 0) return all;
    // REP: a medium shade repeated once moves the cursor to the third
    // column. Some terminals (tmux 3.3) repeat only ASCII and silently drop
    // the REP after a UTF-8 glyph, which would leave every cell after it
    // out of place; they must not pass.
    std::string probes = "\x1b[?2026$p\x1b[?u\x1b[H\xe2\x96\x92\x1b[b\x1b[6n";
    if (options.exactPalette)
        probes += PALETTE_QUERY;
    else if (askPalette)
        probes += PaletteQueries();
    if (options.mode == TerminalMode::Pixels) probes += std::string(KITTY_QUERY) + "\x1b[14t";
    probes += "\x1b[16t";  // the cell's size in pixels, for the picture's shape
    probes += "\x1b[c";
    WriteToTerminal(probes.c_str());
    ExpectReplies(true);
    const DWORD start = MonotonicTickCount();
    for (;;) {
        const int wait = options.mode == TerminalMode::Pixels ? PIXELS_PROBE_WAIT_MS : PROBE_WAIT_MS;
        const int left = wait - (int)(MonotonicTickCount() - start);
        if (left <= 0) break;
        struct pollfd p = {keyboard, POLLIN, 0};
        const int ready = poll(&p, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(p.revents & POLLIN)) break;
        const TerminalReplies replies = ReadEarlyInput();
        all.palette |= replies.palette;
        for (int n = 0; n < 16; n++)
            if (replies.paletteKnown & (1u << n)) all.paletteRgb[n] = replies.paletteRgb[n];
        all.paletteKnown |= replies.paletteKnown;
        all.kittyGraphics |= replies.kittyGraphics;
        all.sixel |= replies.sixel;
        if (replies.windowWidth) all.windowWidth = replies.windowWidth, all.windowHeight = replies.windowHeight;
        if (replies.cellWidth) all.cellWidth = replies.cellWidth, all.cellHeight = replies.cellHeight;
        if (replies.cursorColumn) all.cursorColumn = replies.cursorColumn;
        if (replies.deviceAttributes) break;
    }
    ExpectReplies(false);
    return all;
}

}  // namespace

TerminalColourSupport ColourSupportOf(const char* term, const char* colourTerm, bool insideScreen) {
    TerminalColourSupport support;
    const std::string t = term ? term : "", c = colourTerm ? colourTerm : "";
    // GNU screen shows no 24-bit colours, whatever COLORTERM the terminal
    // outside it left in the environment.
    if (!insideScreen && (c == "truecolor" || c == "24bit" || t.find("direct") != std::string::npos))
        support.depth = ColourDepth::Direct;
    else if (t.find("256color") != std::string::npos)
        support.depth = ColourDepth::Indexed;
    support.darkBackgrounds = t == "linux" || t.compare(0, 6, "linux-") == 0;
    return support;
}

bool InsideScreen(const char* term, const char* sty, const char* tmux) {
    if (sty && *sty) return true;
    return !(tmux && *tmux) && term && strncmp(term, "screen", 6) == 0;
}

void ProbeTerminal(const TerminalOptions& options, TerminalScreen& screen, TerminalView& view, ImageScreen& pixels) {
    // The palette matters where cells are matched to 16 colours. The Linux
    // console, which has no colour queries, could show one as text.
    const bool askPalette = view.colours.depth == ColourDepth::Sixteen && !view.colours.darkBackgrounds;
    const TerminalReplies replies = AskTerminal(options, askPalette);
    if (askPalette) view.colours.palette = ReportedPalette(replies);
    screen.repeat = replies.cursorColumn == 3;
    if (screen.cellWidth == 0 && replies.cellWidth > 0 && replies.cellHeight > 0)
        screen.cellWidth = replies.cellWidth, screen.cellHeight = replies.cellHeight;
    if (options.mode == TerminalMode::Pixels) {
        pixels.protocol = replies.kittyGraphics ? &KittyImages : replies.sixel ? &SixelImages : nullptr;
        pixels.cellWidth = replies.cellWidth, pixels.cellHeight = replies.cellHeight;
        if (pixels.cellWidth == 0 && replies.windowWidth > 0) {
            pixels.cellWidth = replies.windowWidth / screen.columns;
            pixels.cellHeight = replies.windowHeight / screen.rows;
        }
        if (!pixels.protocol)
            ReportFileProblem("--mode pixels",
                              "the terminal shows no images (it answers neither the kitty graphics query nor lists "
                              "sixel among its attributes); showing cells instead");
        view.mode = TerminalMode::Automatic;  // the text before the show, and where the picture does not fit
    }
    if (options.exactPalette) {
        if (replies.palette) {
            SetConsolePalette();
            view.colours.exactPalette = true;
        } else {
            ReportFileProblem("--exact-palette", "the terminal does not answer colour queries; its own colours stay");
        }
    }
}

void TakeReplies(const TerminalReplies& replies) {
    if (replies.synchronizedOutput >= 0) SetSynchronizedUpdates(replies.synchronizedOutput != 0);
    if (replies.kittyKeyboard && MarkKittyKeyboardPushed()) {
        DecodeKittyKeys();
        if (WriterRunning())
            QueueControl(KITTY_KEYBOARD_PUSH);
        else
            WriteToTerminal(KITTY_KEYBOARD_PUSH);
    }
}
