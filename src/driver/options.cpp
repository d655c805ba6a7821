// options.cpp - the command line.
#include "driver/options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The help, in parts: each build lists only what it offers (PlatformOffers).
static const char* const HELP_USAGE = "Usage: vorpaline [OPTION]...\n";
static const char* const HELP_IN_TERMINAL =
    "Plays the Vorpaline demo in this terminal, locked to its soundtrack.\n"
    "Run it in a terminal of at least 80 x 24, from any folder.\n";
static const char* const HELP_IN_CONSOLE =
    "Plays the Vorpaline demo in this console, locked to its soundtrack.\n"
    "Run it from any folder.\n";
static const char* const HELP_KEYS =
    "Keys: SPACE starts the demo and skips to the next scene, F12 saves a screenshot\n"
    "into screenshots/, ESC ends the demo.\n"
    "\n"
    "  --mute           play without opening a sound device (the show keeps the\n"
    "                   soundtrack's timing)\n";
static const char* const HELP_TERMINAL =
    "  --mode MODE      how the terminal shows the picture: auto (the default) draws\n"
    "                   80 x 50 cells where the terminal has 50 rows, and half-block\n"
    "                   cells (80 x 25, the picture at its designed shape) where it\n"
    "                   has 24 to 49; cells or half force one of them; pixels sends\n"
    "                   each frame as an image, exactly as designed, where the\n"
    "                   terminal shows images (kitty graphics protocol or sixel)\n"
    "  --literal        with --mode cells: the console's own glyphs, rather than the\n"
    "                   cheapest ones that look the same\n"
    "  --exact-palette  set the terminal's 16 palette colours to the console's for\n"
    "                   the run, where the terminal allows (restored at the end)\n"
    "  --hold S         (for tests) keep time on a virtual clock of 50 frames a\n"
    "                   second, start at once and keep the frame on screen at S\n"
    "                   seconds (the one --png S:FILE writes) until ESC\n";
static const char* const HELP_PLAIN =
    "  --plain          print the loader's texts only and draw no frames (the default\n"
    "                   when standard output is not a terminal; keys still come\n"
    "                   from the terminal, and without one the show ends by itself)\n";
static const char* const HELP_WINDOW =
    "  --window         show the demo in a window of its own instead: 640 x 400\n"
    "                   pixels as designed, times --scale N (default: the largest\n"
    "                   that fits 80 % of the screen); ALT+ENTER or F11 switches\n"
    "                   full screen, closing the window ends the demo\n";
static const char* const HELP_DATA =
    "  --data DIR       read the data files (default.pal, the pictures, the mesh and\n"
    "                   the soundtrack) from DIR\n"
    "  -h, --help       show this help and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "The data folder is the first of these that holds default.pal: --data DIR, the\n"
    "environment variable VORPALINE_DATA, data/ in the working folder, the folder\n"
    "installed with the program (share/games/vorpaline beside the program's bin/ or\n"
    "games/ folder) and data/ beside the program. Screenshots go to screenshots/ in\n"
    "the working folder.\n"
    "\n"
    "Headless rendering: no terminal and no sound, on a virtual clock, so the same\n"
    "command gives the same bytes on every machine. Any of these selects it:\n"
    "  --trace FILE     write the frame trace (every frame's cells) to FILE\n";
static const char* const HELP_VIDEO =
    "  --video FILE     write a video with the soundtrack: MP4 (H.264) or GIF by\n"
    "                   FILE's ending; needs ffmpeg\n";
static const char* const HELP_HEADLESS =
    "  --png T:FILE     write the frame shown at T seconds as a PNG picture;\n"
    "                   may be given more than once\n"
    "  --fps F          frames per second of virtual time (default 50)\n"
    "  --seconds S      stop after S seconds of virtual time (default: the whole\n"
    "                   demo and 5 seconds of its end scene)\n"
    "  --scale N        video and picture pixels per font pixel (default 1: 640 x 400)\n";
static const char* const HELP_WINDOW_HEADLESS =
    "With --window, these show the headless rendering in the window, frame by frame\n"
    "(each for at least one refresh of the screen), with the keys of the window; the\n"
    "last frame stays until ESC or the window is closed.\n";
// Stops in the middle of a sentence, with no full stop or line break: HelpText either closes it at
// once with ".\n" or first adds HELP_EXIT_WINDOW, which carries on from the comma.
static const char* const HELP_EXIT =
    "\n"
    "Exit status: 0 after ESC or a finished rendering, 1 when start-up fails (a\n"
    "data file is missing or broken), 2 for a bad option or output";
static const char* const HELP_EXIT_WINDOW = ", or when no\nwindow can be opened, 3 when the window's display went away";

// The help of this build.
static std::string HelpText() {
    const PlatformOffer offer = PlatformOffers();
    std::string text = HELP_USAGE;
    text += offer.terminal ? HELP_IN_TERMINAL : HELP_IN_CONSOLE;
    text += HELP_KEYS;
    if (offer.terminal) text += HELP_TERMINAL;
    if (offer.plainText) text += HELP_PLAIN;
    if (offer.window) text += HELP_WINDOW;
    text += HELP_DATA;
    if (offer.video) text += HELP_VIDEO;
    text += HELP_HEADLESS;
    if (offer.window) text += HELP_WINDOW_HEADLESS;
    text += HELP_EXIT;
    if (offer.window) text += HELP_EXIT_WINDOW;
    text += ".\n";
    return text;
}

#ifndef VORPALINE_VERSION
#error "VORPALINE_VERSION comes from the CMake project's version"
#endif

// Text for --help or --version; text that did not arrive (a full disk, a closed pipe) is a failure.
static int PrintAndExit(const char* text, const char* what) {
    // fputs may only fill stdout's buffer, so a full disk can show up as late as the flush;
    // testing both turns either failure into exit code 2.
    if (fputs(text, stdout) < 0 || fflush(stdout) != 0) {
        fprintf(stderr, "vorpaline: cannot write the %s: %s\n", what, strerror(errno));
        return 2;
    }
    return 0;
}

// Prints the two parts back to back, so a message that is followed by an argument has to end in
// its own blank: "unknown option " and "--foo" give "unknown option --foo". The result is the exit
// code, which lets ParseOptions refuse and leave in one return statement.
static int BadOption(const char* message, const char* what) {
    fprintf(stderr, "vorpaline: %s%s\nTry 'vorpaline --help' for more information.\n", message, what);
    return 2;
}

// An option of another build's (the terminal's on Windows, the window in the
// WebAssembly build...): refused, never silently ignored.
static int NotInThisBuild(const std::string& option) {
    return BadOption(option.c_str(), " is not available in this build");
}

// Decimal notation only, as people write seconds: digits with an optional
// fraction ("12", "12.5", ".5"). No sign, exponent, hex, "inf" or blanks.
static bool ParseSeconds(const char* text, double& value) {
    // Counting digits apart from the dot settles the edge cases: "12.5" has three digits and one
    // dot and passes, "5." passes too, "1.2.3" fails at its second dot, and "" and "." fail for
    // want of a digit.
    size_t digits = 0, dots = 0;
    for (const char* c = text; *c; c++) {
        if (*c >= '0' && *c <= '9')
            digits++;
        else if (*c == '.' && dots == 0)
            dots++;
        else
            return false;
    }
    if (digits == 0) return false;
    // Every character has been checked by now, so strtod needs no end pointer. A string of several
    // hundred digits can overflow to infinity, which isfinite turns into a refusal; value has been
    // overwritten by then, so callers use it only after true.
    value = strtod(text, nullptr);
    return std::isfinite(value);
}

// A whole decimal number from low to high: digits only ("0x10" and "1e1" are refused).
static bool ParseWhole(const char* text, int low, int high, int& value) {
    long number = 0;
    if (!*text) return false;
    for (const char* c = text; *c; c++) {
        if (*c < '0' || *c > '9') return false;
        number = number * 10 + (*c - '0');
        // Comparing after each digit keeps number from overflowing however long the text is: with
        // high at 1000, "99999" is refused at 9999, and number never passes 10009.
        if (number > high) return false;
    }
    // The lower bound has to wait for the last digit, since a prefix can be too small where the
    // whole is not: "05" passes through 0 on its way to 5. value is left alone on every refusal.
    if (number < low) return false;
    value = (int)number;
    return true;
}

// Virtual seconds a rendering may last (--seconds) or a picture may be taken at (--png).
static const double MAX_SECONDS = 100000;

// One pass from left to right stores each option as it comes; which options go together is judged
// only after the loop, so their order on the command line does not matter there. A repeated value
// replaces the earlier one, except with --png, which adds a picture. When the result is not -1,
// options may be partly filled, and VorpalineMain leaves without using it.
int ParseOptions(int argc, char** argv, ProgramOptions& options) {
    PlatformOptions& platform = options.platform;
    HeadlessOptions& headless = platform.headless;
    // Kept apart from options because the backend can be settled only when all arguments are
    // known. scaleGiven is separate from wantsHeadless since --scale also fits an ordinary
    // --window run, which must not switch to the virtual clock.
    bool wantsHeadless = false, wantsWindow = false, wantsTerminal = false, scaleGiven = false;
    const PlatformOffer offer = PlatformOffers();
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        const bool terminalOption = arg == "--mode" || arg == "--literal" || arg == "--hold" || arg == "--exact-palette";
        if ((terminalOption && !offer.terminal) || (arg == "--plain" && !offer.plainText) ||
            (arg == "--window" && !offer.window) || (arg == "--video" && !offer.video))
            return NotInThisBuild(arg);
        // Takes the next argument by moving i, which the lambda shares with the loop, so the
        // loop's own i++ then steps past the value. The argument is taken whatever it looks like:
        // "--data --mute" names a folder "--mute". An option that comes last gets false, and i
        // stays.
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        double number = 0;
        int whole = 0;
        if (arg == "-h" || arg == "--help") {
            return PrintAndExit(HelpText().c_str(), "help");
        } else if (arg == "--version") {
            return PrintAndExit("vorpaline " VORPALINE_VERSION "\n", "version");
        } else if (arg == "--data") {
            // An empty folder is refused here because DataPlaces leaves an empty option out, as if
            // --data had not been given.
            if (!value(v) || !*v) return BadOption("missing folder after ", "--data");
            options.dataFolder = v;
        } else if (arg == "--mute") {
            platform.mute = true;
        } else if (arg == "--mode") {
            if (!value(v)) return BadOption("missing MODE after ", "--mode");
            const std::string mode = v;
            if (mode == "auto") platform.terminal.mode = TerminalMode::Automatic;
            else if (mode == "cells") platform.terminal.mode = TerminalMode::Cells;
            else if (mode == "half") platform.terminal.mode = TerminalMode::Half;
            else if (mode == "pixels") platform.terminal.mode = TerminalMode::Pixels;
            else return BadOption("--mode wants auto, cells, half or pixels, not ", v);
            wantsTerminal = true;
        } else if (arg == "--literal") {
            platform.terminal.literal = true;
            wantsTerminal = true;
        } else if (arg == "--hold") {
            // The tests run in this order because each needs the one before: v is set only by
            // value, number only by ParseSeconds. There is no lower bound to test, as ParseSeconds
            // refuses a sign; 0 is allowed.
            if (!value(v) || !ParseSeconds(v, number) || number > MAX_SECONDS)
                return BadOption("--hold wants a number of seconds", "");
            platform.terminal.holdSeconds = number;
            wantsTerminal = true;
        } else if (arg == "--exact-palette") {
            platform.terminal.exactPalette = true;
            wantsTerminal = true;
        } else if (arg == "--plain") {
            // Written straight into backend, unlike the window and the headless renderer, so that
            // the checks after the loop can still find it there and refuse the combination.
            platform.backend = BackendKind::PlainText;
        } else if (arg == "--window") {
            wantsWindow = true;
        } else if (arg == "--trace" || arg == "--video") {
            if (!value(v) || !*v) return BadOption("missing file name after ", arg.c_str());
            (arg == "--trace" ? headless.tracePath : headless.videoPath) = v;
            if (arg == "--video") {
                std::string path = v;
                auto endsWith = [&](const char* tail) {
                    size_t n = strlen(tail);
                    // "show.mp4" is compared from position 4 on. The size must be greater than the
                    // tail's, so a bare ".mp4" is refused, and the comparison is exact, so
                    // "show.MP4" is refused too.
                    return path.size() > n && path.compare(path.size() - n, n, tail) == 0;
                };
                if (!endsWith(".mp4") && !endsWith(".gif"))
                    return BadOption("the video file must end in .mp4 or .gif: ", v);
            }
            wantsHeadless = true;
        } else if (arg == "--png") {
            if (!value(v)) return BadOption("missing T:FILE after ", "--png");
            // The first colon splits the argument, so the file name may hold more of them:
            // "3:a:b.png" is the frame at 3 seconds, written to "a:b.png".
            const char* colon = strchr(v, ':');
            std::string when = colon ? std::string(v, colon - v) : std::string();
            // A missing colon is caught first, which keeps colon[1] from reading through null;
            // colon[1] being the terminator means an empty file name.
            if (!colon || !colon[1] || !ParseSeconds(when.c_str(), number) || number > MAX_SECONDS)
                return BadOption("--png wants SECONDS:FILE with SECONDS from 0 to 100000, for example 12.5:globe.png, not ", v);
            headless.pictures.emplace_back(number, colon + 1);
            wantsHeadless = true;
        } else if (arg == "--fps") {
            if (!value(v) || !ParseWhole(v, 1, 1000, whole))
                return BadOption("--fps wants a whole number from 1 to 1000", "");
            headless.framesPerSecond = whole;
            wantsHeadless = true;
        } else if (arg == "--seconds") {
            if (!value(v) || !ParseSeconds(v, number) || number <= 0 || number > MAX_SECONDS)
                return BadOption("--seconds wants a positive number of seconds, at most 100000", "");
            headless.seconds = number;
            wantsHeadless = true;
        } else if (arg == "--scale") {
            if (!value(v) || !ParseWhole(v, 1, 8, whole)) return BadOption("--scale wants a whole number from 1 to 8", "");
            headless.videoScale = whole;
            scaleGiven = true;
        } else {
            return BadOption("unknown option ", arg.c_str());
        }
    }
    // Asks for the mode by name: with auto the option is refused, even if the terminal would end
    // up showing cells.
    if (platform.terminal.literal && platform.terminal.mode != TerminalMode::Cells)
        return BadOption("--literal goes with --mode cells", "");
    if (wantsTerminal && (wantsHeadless || wantsWindow || scaleGiven || platform.backend == BackendKind::PlainText))
        return BadOption("--mode, --literal, --exact-palette and --hold are for the terminal, not for --plain, --window or headless rendering", "");
    // The window is settled first, so together with --trace, --video or --png the backend is still
    // Window, and the wish for headless rendering lives on as virtualClock.
    if (wantsWindow) {
        if (platform.backend == BackendKind::PlainText) return BadOption("--plain cannot be combined with --window", "");
        platform.backend = BackendKind::Window;
        // 0 stands for no --scale; ParseWhole admits only 1 to 8 there, so it cannot clash with a
        // given scale.
        platform.window.scale = scaleGiven ? headless.videoScale : 0;
        platform.window.virtualClock = wantsHeadless;
    } else if (wantsHeadless || scaleGiven) {
        if (platform.backend == BackendKind::PlainText) return BadOption("--plain cannot be combined with headless rendering", "");
        // Headless rendering needs at least one output: "--fps 25" alone ends here, while
        // "--window --fps 25" took the branch above and is accepted.
        if (headless.tracePath.empty() && headless.videoPath.empty() && headless.pictures.empty())
            return BadOption("--fps, --seconds and --scale go with --trace, --video, --png or --window", "");
        platform.backend = BackendKind::Headless;
    }
    return -1;
}
