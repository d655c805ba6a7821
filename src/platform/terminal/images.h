// images.h - frames as images in terminals that show them
// (platform-internal): the pixels mode.
//
// Each frame is drawn by the one cells-to-pixels renderer (cell_pixels.h) at
// a whole-number scale and sent as one image, in the protocol the start-up
// probes found (kitty graphics first, sixel otherwise); each protocol is one
// table, ImageProtocol, and one file:
//   kitty graphics protocol (kitty.cpp): the renderer's PNG, base64 in chunks
//     of 4096, transmitted and shown at the cursor as image 1, placement 1
//     (a=T, f=100, i=1, p=1), which replaces the previous frame; q=2 keeps
//     the terminal quiet, C=1 leaves the cursor where it is.
//   sixel (sixel.cpp): the 16 console colours as registers 0-15, 1:1 pixel
//     aspect, each band of six rows colour by colour with run lengths.
// Where the image goes: centred in the terminal's pixels, at a cell (and, for
// the kitty protocol, a pixel offset inside it), the largest whole scale that
// fits. Sixel images leave the last row free, as a terminal scrolls when one
// reaches the bottom.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstdint>
#include <string>

#include "platform/core/console_model.h"
#include "platform/terminal/encoder.h"

struct PixelLayout {
    bool fits = false;      // the picture fits at scale 1 at least
    int scale = 0;
    int column = 0, row = 0;        // the cell of the image's top-left corner
    int offsetX = 0, offsetY = 0;   // pixels into that cell (kitty only; 0 for sixel)
    bool operator==(const PixelLayout& o) const {
        return fits == o.fits && scale == o.scale && column == o.column && row == o.row && offsetX == o.offsetX &&
               offsetY == o.offsetY;
    }
};

// One way of showing images.
struct ImageProtocol {
    int freeRows;       // rows left free at the bottom
    bool pixelOffsets;  // the image may start at a pixel offset inside its cell
    // Appends the bytes that show the cells as an image at the cursor, at
    // the layout's scale.
    void (*encode)(std::string& out, const ConsoleModel& model, const PixelLayout& layout);
    // Deletes the image shown and frees its data; null where clearing the
    // screen is enough.
    const char* erase;
};
extern const ImageProtocol KittyImages;
extern const ImageProtocol SixelImages;

// A cell size in pixels worth believing; a terminal that claims more (or
// less) is taken as one that did not say.
constexpr int LEAST_CELL_PIXELS = 4, MOST_CELL_WIDTH = 128, MOST_CELL_HEIGHT = 256;
bool CellSizeBelievable(int cellWidth, int cellHeight);
// One frame's image holds at most this many pixels (scale 4 of 640 x 400),
// whatever room the terminal has: a few MB to draw and send.
constexpr int64_t MOST_IMAGE_PIXELS = 4096000;

// Where the image goes and at what scale; fits is false for a cell size not
// believed (CellSizeBelievable).
PixelLayout ChoosePixelLayout(int columns, int rows, int cellWidth, int cellHeight, const ImageProtocol& protocol);

// What the pixels mode has put on the screen; the writer's.
struct ImageScreen {
    const ImageProtocol* protocol = nullptr;  // chosen once after the probes; null: the mode is off
    int cellWidth = 0, cellHeight = 0;        // a cell in pixels, as last known
    bool shown = false;
    PixelLayout layout;
    std::string title;
};

// Appends the frame as one image, whole (in a synchronized update when the
// terminal has them); false where the picture does not fit in the
// terminal's pixels (the cells modes show it then). The first image, and
// one in a new place, clears the screen first.
bool EncodeImageFrame(ImageScreen& image, TerminalScreen& screen, const ConsoleModel& model, bool synchronized,
                      std::string& out);
// Back to cells: appends what erases the image, and forgets what the screen
// shows, so that the cells repaint it.
void LeaveImageFrames(ImageScreen& image, TerminalScreen& screen, std::string& out);
// The bytes that erase an image still on the screen, once; null when none
// is. Async-signal-safe, for restoring the terminal.
const char* TakeImageToErase();

// ---- the protocols ----

void AppendKittyImage(std::string& out, const ConsoleModel& model, const PixelLayout& layout);
void AppendSixelImage(std::string& out, const ConsoleModel& model, int scale);

// Deletes the kitty image and frees its data.
constexpr const char* KITTY_DELETE_IMAGE = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";
// Asks whether the kitty graphics protocol is there (a one-pixel query that
// stores nothing); the answer is "ESC _ G i=31 ; OK ESC \".
constexpr const char* KITTY_QUERY = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";

// Base64 (RFC 4648, with padding).
void AppendBase64(std::string& out, const uint8_t* bytes, size_t length);
