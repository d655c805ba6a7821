// window_xvfb_test.cpp - the window as a person meets it, on an X server of
// the test's own (Xvfb on a free display number): the program is run with
// --window, keys are typed with xdotool, and the window's pixels are read
// back from the X server and compared with the headless renderer's pictures.
//
// On the virtual clock (--window --fps F --seconds S) the window shows the
// same frames as a headless run and keeps the frame at S on screen, which
// makes its pixels comparable with a headless --png of the same moment.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/show.h"
#include "driver/startup.h"
#include "platform/console_colours.h"
#include "platform/core/console_model.h"
#include "platform/pixels/cell_pixels.h"
#include "platform/sound/sound_clock.h"
#include "support/files.h"
#include "support/png_reader.h"
#include "support/linux/xvfb.h"
#include "support/run.h"
#include "support/trace.h"

// Last: Xlib's macros (None, Bool, Status...) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// "Vorpaline - N FPS" with N one or more digits.
bool IsFrameRateTitle(const std::string& title) {
    const std::string head = "Vorpaline - ", tail = " FPS";
    if (title.size() <= head.size() + tail.size() || title.rfind(head, 0) != 0 ||
        title.compare(title.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string digits = title.substr(head.size(), title.size() - head.size() - tail.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

using Clock = std::chrono::steady_clock;

// The names in a folder, "." and ".." left out; none if it is not there.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

void Pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// An RGB picture, row-major.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

Image FromCells(const ConsoleModel& console, bool cursor) {
    Image image;
    image.width = PictureWidth(1);
    image.height = PictureHeight(1);
    image.rgb.resize((size_t)image.width * image.height * 3);
    CellCursor drawn;
    if (cursor && console.cursorVisible) drawn = {console.cursor.X, console.cursor.Y, (int)console.cursorSize};
    DrawCellsRgb(console.cells, 1, image.rgb.data(), drawn);
    return image;
}

Image FromPng(const std::string& path) {
    PngImage png;
    std::string why;
    Image image;
    if (!ReadPalettePng(support::ReadBytes(path), png, why)) {
        ADD_FAILURE() << path << ": " << why;
        return image;
    }
    image.width = (int)png.width;
    image.height = (int)png.height;
    for (uint8_t index : png.indices)
        image.rgb.insert(image.rgb.end(), &png.palette[index * 3], &png.palette[index * 3] + 3);
    return image;
}

// `picture` reduced k times as the window reduces it: the pixel at the middle
// of each k x k block.
Image Reduced(const Image& picture, int k) {
    Image image;
    image.width = picture.width / k;
    image.height = picture.height / k;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            const uint8_t* p = picture.At(x * k + k / 2, y * k + k / 2);
            image.rgb.insert(image.rgb.end(), p, p + 3);
        }
    return image;
}

// Compares `shown` at (left, top) with `picture` enlarged `scale` times, and
// everything outside it with black. Empty when equal, else what differs.
std::string Difference(const Image& shown, const Image& picture, int scale, int left, int top) {
    if (shown.width <= 0 || picture.width <= 0) return "no picture";
    size_t wrong = 0;
    std::string first;
    for (int y = 0; y < shown.height; y++)
        for (int x = 0; x < shown.width; x++) {
            const int px = (x - left) / scale, py = (y - top) / scale;
            const bool inside = x >= left && y >= top && px < picture.width && py < picture.height;
            static const uint8_t black[3] = {0, 0, 0};
            const uint8_t* want = inside ? picture.At(px, py) : black;
            const uint8_t* got = shown.At(x, y);
            if (want[0] != got[0] || want[1] != got[1] || want[2] != got[2]) {
                if (wrong++ == 0) {
                    char text[160];
                    snprintf(text, sizeof text, "first at (%d, %d): %02x%02x%02x instead of %02x%02x%02x", x, y, got[0],
                             got[1], got[2], want[0], want[1], want[2]);
                    first = text;
                }
            }
        }
    if (wrong == 0) return "";
    return std::to_string(wrong) + " pixels differ, " + first;
}

// A server beside the test (Xvfb, the window manager), its output discarded;
// it is ended with the object.
support::Child StartServer(const std::string& program, const std::vector<std::string>& args) {
    support::RunOptions options;
    options.program = program;
    options.discardOutput = true;
    return support::StartProgram(args, options);
}

// Xvfb on a free display number, with a window manager (openbox, which does
// full screen as desktops do) or bare, for one test; the test's own
// connection to it.
class XServer {
public:
    XServer(int width, int height, bool windowManager = true) {
        name_ = support::StartXvfb(std::to_string(width) + "x" + std::to_string(height) + "x24", server_);
        if (name_.empty()) return;
        display_ = XOpenDisplay(name_.c_str());
        // A request that fails (a grab of a window partly off the screen)
        // gives no picture rather than ending the test process.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (!display_ || !windowManager) return;
        setenv("DISPLAY", name_.c_str(), 1);
        windowManager_.emplace(StartServer("openbox", {"--sm-disable"}));
        unsetenv("DISPLAY");
        // The window manager is there once it names itself on the root window.
        const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
        for (int i = 0; i < 200 && !HasProperty(DefaultRootWindow(display_), check); i++) Pause(50);
    }
    ~XServer() {
        if (display_) XCloseDisplay(display_);
        windowManager_.reset();
        server_.reset();
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // The server goes away (the test's connection closed first).
    void End() {
        if (display_) XCloseDisplay(display_);
        display_ = nullptr;
        windowManager_.reset();
        server_.reset();
    }

    bool Running() const { return display_ != nullptr; }
    const std::string& Name() const { return name_; }

    // A command run against this server; its standard output.
    std::string Run(const std::vector<std::string>& command) const {
        support::RunOptions options;
        options.program = command[0];
        options.environment = {{"DISPLAY", name_}};
        return support::RunProgram(std::vector<std::string>(command.begin() + 1, command.end()), options).output;
    }

    // The program's window, once it is on screen (0 if none appears).
    Window WaitForWindow() const {
        // Asked again and again: a search fails when a window it looks at
        // goes away meanwhile (the window manager's own, while it starts).
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            const std::string id = Run({"xdotool", "search", "--onlyvisible", "--name", "^Vorpaline"});
            if (const Window window = (Window)strtoul(id.c_str(), nullptr, 10)) return window;
            Pause(100);
        }
        return 0;
    }

    // Keys typed on the keyboard (xdotool's names), into the window.
    void Type(Window window, const std::string& keys) const {
        Run({"timeout", "10", "xdotool", "windowfocus", "--sync", std::to_string(window)});
        std::vector<std::string> command = {"timeout", "10", "xdotool", "key", "--delay", "60"};
        std::istringstream names(keys);
        for (std::string name; names >> name;) command.push_back(name);
        Run(command);
    }

    std::string Title(Window window) const {
        std::string title = Run({"xdotool", "getwindowname", std::to_string(window)});
        while (!title.empty() && title.back() == '\n') title.pop_back();
        return title;
    }

    // The window's size as xdotool reports it ("Geometry: WxH").
    std::pair<int, int> Geometry(Window window) const {
        const std::string text = Run({"xdotool", "getwindowgeometry", std::to_string(window)});
        const std::size_t at = text.find("Geometry: ");
        int width = 0, height = 0;
        if (at == std::string::npos ||
            std::sscanf(text.c_str() + at, "Geometry: %dx%d", &width, &height) != 2)
            return {0, 0};
        return {width, height};
    }

    // Where the window is on the screen ("Position: X,Y").
    std::pair<int, int> Position(Window window) const {
        const std::string text = Run({"xdotool", "getwindowgeometry", std::to_string(window)});
        const std::size_t at = text.find("Position: ");
        int x = 0, y = 0;
        if (at == std::string::npos || std::sscanf(text.c_str() + at, "Position: %d,%d", &x, &y) != 2) return {-1, -1};
        return {x, y};
    }

    // Waits up to five seconds for the window to have this size; the size it has.
    std::pair<int, int> WaitForGeometry(Window window, std::pair<int, int> size) const {
        std::pair<int, int> now;
        for (int i = 0; i < 50 && (now = Geometry(window)) != size; i++) Pause(100);
        return now;
    }

    // What the X server shows in the window (or on the whole screen: 0).
    Image Grab(Window window) const {
        Image image;
        const Window target = window ? window : DefaultRootWindow(display_);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, target, &attributes)) return image;
        XImage* x = XGetImage(display_, target, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes,
                              ZPixmap);
        if (!x) return image;
        image.width = attributes.width;
        image.height = attributes.height;
        image.rgb.resize((size_t)image.width * image.height * 3);
        for (int y = 0; y < image.height; y++)
            for (int px = 0; px < image.width; px++) {
                const unsigned long pixel = XGetPixel(x, px, y);
                uint8_t* out = &image.rgb[((size_t)y * image.width + px) * 3];
                out[0] = (uint8_t)((pixel & x->red_mask) >> 16);
                out[1] = (uint8_t)((pixel & x->green_mask) >> 8);
                out[2] = (uint8_t)(pixel & x->blue_mask);
            }
        XDestroyImage(x);
        return image;
    }

    // What a window manager sends when the window's close button is clicked.
    void Close(Window window) const {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)XInternAtom(display_, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

    // Waits until the window (0: the screen) shows `picture` at `scale`, at
    // (left, top) of a black surround; the difference from the last look otherwise.
    std::string WaitToShow(Window window, const Image& picture, int scale, int left, int top,
                           int seconds = 60) const {
        std::string difference = "nothing grabbed";
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < deadline) {
            const Image shown = Grab(window);
            difference = Difference(shown, picture, scale, left, top);
            if (difference.empty()) return "";
            Pause(100);
        }
        return difference;
    }

private:
    bool HasProperty(Window window, Atom property) const {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display_, window, property, 0, 1, False, AnyPropertyType, &type, &format,
                                              &items, &after, &data) == Success &&
                           items > 0;
        if (data) XFree(data);
        return found;
    }

    std::optional<support::Child> server_, windowManager_;
    std::string name_;
    Display* display_ = nullptr;
};

// The program, started in the repository with its standard error in a file
// (to be read while it runs).
class Program {
public:
    Program(const XServer* server, const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::string& scratch, const std::string& directory = VORPALINE_SOURCE_DIR)
        : errors_(scratch + "/stderr") {
        support::RunOptions options;
        options.directory = directory;
        options.prepare = [&] {
            const int err = open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0) _exit(127);
            dup2(err, 2);
            close(err);
            if (server)
                setenv("DISPLAY", server->Name().c_str(), 1);
            else
                unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            // Under AddressSanitizer: no leak report from the program. SDL
            // loads the X server's GL driver and unloads it at exit, and what
            // that driver keeps is reported without a stack anyone can name
            // (or suppress); the report would change the exit code and
            // standard error that these tests check.
            if (const char* asan = getenv("ASAN_OPTIONS"))
                setenv("ASAN_OPTIONS", (std::string(asan) + ":detect_leaks=0").c_str(), 1);
            for (const std::string& setting : environment) putenv(strdup(setting.c_str()));
        };
        child_.emplace(support::StartProgram(args, options));
    }

    // The exit code once the program ends within `seconds`; -1 if it does
    // not (it is then killed) or ends by a signal.
    int Wait(int seconds) { return child_->Finish(seconds).exitCode; }

    std::string Errors() const { return support::ReadText(errors_); }

    // Where each of the program's threads waits, for a failure message:
    // "name state wait-channel" a thread, from /proc.
    std::string Threads() const {
        const std::string task = "/proc/" + std::to_string(child_->pid()) + "/task";
        std::string threads;
        if (DIR* d = opendir(task.c_str())) {
            while (const dirent* e = readdir(d)) {
                if (e->d_name[0] == '.') continue;
                const std::string t = task + "/" + e->d_name;
                std::string stat = support::ReadText(t + "/stat");
                const size_t close = stat.rfind(')');
                const std::string state = close == std::string::npos ? "?" : stat.substr(close + 2, 1);
                std::string name = support::ReadText(t + "/comm");
                while (!name.empty() && name.back() == '\n') name.pop_back();
                threads += "[" + name + " " + state + " " + support::ReadText(t + "/wchan") + "] ";
            }
            closedir(d);
        }
        return threads.empty() ? "(not running)" : threads;
    }

private:
    std::string errors_;
    std::optional<support::Child> child_;
};

// The console as the program leaves it at the ready prompt: the same
// loading and prompt code, run here with the console kept as a model only.
ConsoleModel PromptConsole() {
    ResetConsole();
    SoundSetClockMode(SoundClockMode::WallClock);
    EXPECT_TRUE(LoadDemo());
    ShowReadyPrompt();
    ConsoleModel console = CurrentConsole();
    ReleaseAll();
    return console;
}

const std::vector<std::string> SOFTWARE_RENDERER = {"SDL_RENDER_DRIVER=software"};

class WindowXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!support::FileExists(std::string(VORPALINE_SOURCE_DIR) + "/data/Ombrelune.mp3"))
            FAIL() << "data/ is not there yet";
    }
    support::TempDir dir;
};

// 1600 x 1000: the default scale is 2 (1280 x 800 is 80 % of it), and full
// screen letterboxes the picture at scale 2 by 160 and 100 pixels.
constexpr int DISPLAY_WIDTH = 1600, DISPLAY_HEIGHT = 1000;

TEST_F(WindowXvfb, ThePromptAndTheShowAreTheHeadlessPicturesPixelForPixel) {
    // The headless renderer's pictures, two frames a second of virtual time.
    struct Moment {
        const char* seconds;
        const char* name;
    };
    const Moment moments[] = {{"2", "title"}, {"20", "globe"}, {"82", "mosaic"}};
    std::vector<std::string> args = {"--fps", "2"};
    for (const Moment& m : moments) args.insert(args.end(), {"--png", std::string(m.seconds) + ":" + dir / m.name});
    const support::RunResult headlessRun = support::RunProgram(args);
    ASSERT_EQ(headlessRun.exitCode, 0) << headlessRun.errors;

    XServer x(DISPLAY_WIDTH, DISPLAY_HEIGHT);
    ASSERT_TRUE(x.Running()) << "Xvfb did not start";
    {
        // The live show's prompt, for its seven seconds (the cursor blinks:
        // it is off for half of them).
        Program program(&x, {"--window", "--mute"}, SOFTWARE_RENDERER, dir.path());
        const Window window = x.WaitForWindow();
        ASSERT_NE(window, 0u) << "no window: " << program.Errors() << "; threads: " << program.Threads();
        EXPECT_EQ(x.Title(window), "Vorpaline");
        EXPECT_EQ(x.Geometry(window), std::make_pair(1280, 800));
        EXPECT_EQ(x.WaitToShow(window, FromCells(PromptConsole(), false), 2, 0, 0, 6), "") << "the prompt";
        x.Type(window, "space Escape");
        EXPECT_EQ(program.Wait(30), 0) << program.Errors();
    }
    // On the virtual clock the show starts at once, as the headless run does.
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        Program program(&x, {"--window", "--fps", "2", "--seconds", m.seconds}, SOFTWARE_RENDERER, dir.path());
        const Window window = x.WaitForWindow();
        ASSERT_NE(window, 0u) << "no window: " << program.Errors() << "; threads: " << program.Threads();
        EXPECT_EQ(x.WaitToShow(window, FromPng(dir / m.name), 2, 0, 0), "");
        EXPECT_TRUE(IsFrameRateTitle(x.Title(window))) << x.Title(window);
        x.Type(window, "Escape");
        EXPECT_EQ(program.Wait(30), 0) << program.Errors();
    }
}

// Switched while the frames play and back on the last frame, with the
// window manager's full screen and without one (the window then covers
// the screen itself), at the default renderer (SDL's first choice here).
TEST_F(WindowXvfb, AltEnterAndF11SwitchFullScreenWithAndWithoutAWindowManager) {
    ASSERT_EQ(support::RunProgram({"--png", "2:" + dir / "title"}).exitCode, 0);
    const Image title = FromPng(dir / "title");
    const int left = (DISPLAY_WIDTH - 1280) / 2, top = (DISPLAY_HEIGHT - 800) / 2;
    for (const bool windowManager : {true, false}) {
        XServer x(DISPLAY_WIDTH, DISPLAY_HEIGHT, windowManager);
        ASSERT_TRUE(x.Running()) << "Xvfb did not start";
        for (const char* keys : {"alt+Return", "F11"}) {
            SCOPED_TRACE(std::string(windowManager ? "openbox, " : "no window manager, ") + keys);
            // 100 frames, each shown for at least a refresh.
            Program program(&x, {"--window", "--seconds", "2"}, {}, dir.path());
            const Window window = x.WaitForWindow();
            ASSERT_NE(window, 0u) << "no window: " << program.Errors() << "; threads: " << program.Threads();
            const std::pair<int, int> position = x.Position(window);
            x.Type(window, keys);
            EXPECT_EQ(x.WaitForGeometry(window, {DISPLAY_WIDTH, DISPLAY_HEIGHT}),
                      std::make_pair(DISPLAY_WIDTH, DISPLAY_HEIGHT));
            EXPECT_EQ(x.WaitToShow(0, title, 2, left, top, 20), "") << "full screen";
            x.Type(window, keys);
            EXPECT_EQ(x.WaitForGeometry(window, {1280, 800}), std::make_pair(1280, 800));
            EXPECT_EQ(x.Position(window), position);
            EXPECT_EQ(x.WaitToShow(window, title, 2, 0, 0, 20), "") << "back in the window";
            x.Type(window, "Escape");
            EXPECT_EQ(program.Wait(30), 0) << program.Errors();
        }
    }
}

// The headless options start the show at once and keep its last frame, on
// which F12 saves a screenshot as it does during the show; ESC then writes
// the outputs.
TEST_F(WindowXvfb, RenderingsStartAtOnceAndTheirLastFrameTakesScreenshots) {
    ASSERT_EQ(support::RunProgram({"--fps", "2", "--png", "2:" + dir / "title"}).exitCode, 0);
    const Image title = FromPng(dir / "title");
    XServer x(1024, 768);
    ASSERT_TRUE(x.Running()) << "Xvfb did not start";
    struct Case {
        std::vector<std::string> args;
        const char* output;  // written once ESC ends the run
    };
    const Case cases[] = {
        {{"--seconds", "2"}, nullptr},
        {{"--png", "2:shown.png"}, "shown.png"},
        {{"--video", "shown.gif", "--seconds", "2"}, "shown.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        support::TempDir work;
        ASSERT_EQ(symlink((std::string(VORPALINE_SOURCE_DIR) + "/data").c_str(), (work / "data").c_str()), 0);
        std::vector<std::string> args = {"--window", "--fps", "2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Program program(&x, args, SOFTWARE_RENDERER, dir.path(), work.path());
        const Window window = x.WaitForWindow();
        ASSERT_NE(window, 0u) << "no window: " << program.Errors() << "; threads: " << program.Threads();
        EXPECT_EQ(x.WaitToShow(window, title, 1, 0, 0, 20), "") << "no key was typed";
        x.Type(window, "F12");
        std::vector<std::string> screenshots;
        for (int i = 0; i < 50 && screenshots.empty(); i++) {
            Pause(100);
            screenshots = Names(work / "screenshots");
        }
        ASSERT_EQ(screenshots.size(), 1u) << program.Errors();
        EXPECT_EQ(support::ReadText(work / ("screenshots/" + screenshots[0])).rfind("{\\rtf1", 0), 0u);
        EXPECT_EQ(x.Title(window).find("failed"), std::string::npos) << x.Title(window);
        x.Type(window, "Escape");
        EXPECT_EQ(program.Wait(30), 0) << program.Errors();
        if (c.output) {
            EXPECT_TRUE(support::FileExists(work / c.output));
        }
    }
}

// A --scale whose window would not fit the screen: the largest that fits,
// in one line; a window made smaller than the picture by hand, where no
// window manager keeps its minimum size: the whole picture, reduced.
TEST_F(WindowXvfb, TheWindowFitsTheScreenAndTheSmallestWindowShowsThePictureWhole) {
    ASSERT_EQ(support::RunProgram({"--fps", "2", "--png", "2:" + dir / "title"}).exitCode, 0);
    const Image title = FromPng(dir / "title");
    {
        XServer x(DISPLAY_WIDTH, DISPLAY_HEIGHT);
        ASSERT_TRUE(x.Running()) << "Xvfb did not start";
        for (const char* scale : {"3", "4"}) {
            SCOPED_TRACE(std::string("--scale ") + scale);
            Program program(&x, {"--window", "--scale", scale, "--fps", "2", "--seconds", "2"}, SOFTWARE_RENDERER,
                            dir.path());
            const Window window = x.WaitForWindow();
            ASSERT_NE(window, 0u) << "no window: " << program.Errors() << "; threads: " << program.Threads();
            EXPECT_EQ(x.WaitToShow(window, title, 2, 0, 0, 20), "");
            const std::pair<int, int> at = x.Position(window);
            EXPECT_TRUE(at.first >= 0 && at.second >= 0) << at.first << ", " << at.second;
            const int n = scale[0] - '0';
            EXPECT_EQ(program.Errors(), "vorpaline: --scale " + std::string(scale) + " makes a window of " +
                                            std::to_string(640 * n) + " x " + std::to_string(400 * n) +
                                            ", larger than the screen (1600 x 1000): the window opens at scale 2\n");
            x.Type(window, "Escape");
            EXPECT_EQ(program.Wait(30), 0) << program.Errors();
        }
    }
    XServer x(1024, 768, false);
    ASSERT_TRUE(x.Running()) << "Xvfb did not start";
    Program program(&x, {"--window", "--fps", "2", "--seconds", "2"}, SOFTWARE_RENDERER, dir.path());
    const Window window = x.WaitForWindow();
    ASSERT_NE(window, 0u) << "no window: " << program.Errors() << "; threads: " << program.Threads();
    struct Size {
        int width, height, reduction;
    };
    for (const Size size : {Size{300, 200, 4}, Size{639, 400, 2}, Size{640, 400, 1}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        x.Run({"xdotool", "windowsize", std::to_string(window), std::to_string(size.width), std::to_string(size.height)});
        EXPECT_EQ(x.WaitForGeometry(window, {size.width, size.height}), std::make_pair(size.width, size.height));
        const Image picture = Reduced(title, size.reduction);
        EXPECT_EQ(x.WaitToShow(window, picture, 1, (size.width - picture.width) / 2, (size.height - picture.height) / 2, 20),
                  "");
    }
    x.Type(window, "Escape");
    EXPECT_EQ(program.Wait(30), 0) << program.Errors();
}

// The X server ends under the window: one line of the program's own, exit
// code 3, and none of the rendering's files.
TEST_F(WindowXvfb, ADisplayThatGoesAwayIsSaidInOneLineWithExitCode3) {
    XServer x(1024, 768, false);
    ASSERT_TRUE(x.Running()) << "Xvfb did not start";
    support::TempDir outputs;
    Program program(&x, {"--window", "--fps", "2", "--seconds", "2", "--png", "2:" + outputs / "shown.png"},
                    SOFTWARE_RENDERER, dir.path());
    const Window window = x.WaitForWindow();
    ASSERT_NE(window, 0u) << "no window: " << program.Errors() << "; threads: " << program.Threads();
    Pause(1000);
    const std::string display = x.Name();
    x.End();
    EXPECT_EQ(program.Wait(10), 3);
    EXPECT_EQ(program.Errors(), "vorpaline: the display " + display +
                                    " went away, and the window with it: the demo ends without writing its outputs\n");
    EXPECT_EQ(outputs.List(), std::vector<std::string>{});
}

TEST_F(WindowXvfb, SpaceSkipsAScene) {
    XServer x(1024, 768);
    ASSERT_TRUE(x.Running()) << "Xvfb did not start";
    // 50 frames a second, each shown for at least a refresh: four virtual
    // seconds last at least as long on screen. Scene 1 begins at 6.3 s:
    // only a skip reaches it within them.
    Program program(&x, {"--window", "--fps", "50", "--seconds", "4", "--trace", dir / "trace"}, SOFTWARE_RENDERER,
                    dir.path());
    const Window window = x.WaitForWindow();
    ASSERT_NE(window, 0u) << "no window: " << program.Errors() << "; threads: " << program.Threads();
    // The show has started by itself once the title shows the frame rate.
    for (int i = 0; i < 100 && !IsFrameRateTitle(x.Title(window)); i++) Pause(100);
    x.Type(window, "space");
    Pause(4000);  // the run is over and holds its last frame
    x.Type(window, "Escape");
    ASSERT_EQ(program.Wait(30), 0) << program.Errors();
    std::vector<support::TraceRecord> records;
    std::string why;
    ASSERT_TRUE(support::ParseTrace(support::ReadBytes(dir / "trace"), records, why)) << why;
    // The first position at or past scene 1's cue is the cue itself: the
    // music was sought there, and scene 1 follows.
    int scene = -1;
    bool sought = false;
    for (const support::TraceRecord& r : records) {
        if (!sought && r.position >= CUE_TABLE[1]) {
            EXPECT_EQ(r.position, CUE_TABLE[1]);
            EXPECT_EQ(r.scene, 0);
            sought = true;
        }
        scene = std::max(scene, (int)r.scene);
    }
    EXPECT_TRUE(sought) << "the music never reached scene 1's cue";
    EXPECT_EQ(scene, 1);
}

TEST_F(WindowXvfb, EscapeAndClosingTheWindowEndTheDemoWhileTheSoundPlays) {
    XServer x(1024, 768);
    ASSERT_TRUE(x.Running()) << "Xvfb did not start";
    struct Case {
        const char* name;
        bool close;
    };
    for (const Case c : {Case{"ESC", false}, Case{"closing the window", true}}) {
        SCOPED_TRACE(c.name);
        // Real time; SDL's disk audio driver plays the sound into a file.
        const std::string sound = dir / "sound.raw";
        unlink(sound.c_str());
        Program program(&x, {"--window"}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound}, dir.path());
        const Window window = x.WaitForWindow();
        ASSERT_NE(window, 0u) << "no window: " << program.Errors() << x.Run({"xwininfo", "-root", "-tree"}) << program.Wait(0);
        x.Type(window, "space");
        Pause(1500);
        const Clock::time_point asked = Clock::now();
        if (c.close)
            x.Close(window);
        else
            x.Type(window, "Escape");
        EXPECT_EQ(program.Wait(30), 0) << program.Errors();
        EXPECT_LT(Clock::now() - asked, std::chrono::seconds(5));
        const std::vector<uint8_t> samples = support::ReadBytes(sound);
        EXPECT_GT(samples.size(), 44100u) << "less than a quarter of a second of sound";
        EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](uint8_t b) { return b != 0; })) << "only silence";
    }
}

TEST(WindowWithoutDisplay, SaysSoInOneLineAndExitsWith2) {
    support::TempDir dir;
    for (const char* display : {"", ":1999"}) {
        SCOPED_TRACE(std::string("DISPLAY=") + display);
        Program program(nullptr, {"--window"}, {std::string("DISPLAY=") + display}, dir.path());
        EXPECT_EQ(program.Wait(30), 2);
        const std::string errors = program.Errors();
        const std::string opening = "vorpaline: cannot open a window: no display";
        EXPECT_TRUE(errors.rfind(opening, 0) == 0 && errors.find('\n') == errors.size() - 1) << errors;
    }
}

}  // namespace
