// images.cpp - the pixels mode's frames: where the image goes, and what it
// clears, erases and titles on the way, whichever protocol draws it.
#include "platform/terminal/images.h"

#include <algorithm>
#include <atomic>

#include "platform/pixels/cell_pixels.h"
#include "platform/cellfit/numbers.h"

namespace {

// The erasing bytes of an image on the screen, for the way out.
std::atomic<const char*> ImageToErase{nullptr};

}  // namespace

// The limits themselves pass. A size of 0, which stands for unknown, does not, so code past this
// check can divide by the cell size.
bool CellSizeBelievable(int cellWidth, int cellHeight) {
    return cellWidth >= LEAST_CELL_PIXELS && cellWidth <= MOST_CELL_WIDTH && cellHeight >= LEAST_CELL_PIXELS &&
           cellHeight <= MOST_CELL_HEIGHT;
}

// For example, 200 columns by 50 rows of 9 x 20 pixels with no free row give 1800 x 1000 pixels. A
// 640 x 400 picture fits at scale 2, leaving 260 pixels on the left and 100 above: column 28 with
// offset 8, row 5 with offset 0.
PixelLayout ChoosePixelLayout(int columns, int rows, int cellWidth, int cellHeight, const ImageProtocol& protocol) {
    PixelLayout layout;
    if (!CellSizeBelievable(cellWidth, cellHeight) || columns <= 0 || rows <= 0) return layout;
    const int usableRows = rows - protocol.freeRows;
    // 64-bit: a terminal may claim 65535 columns of 128 pixels.
    const int64_t width = (int64_t)columns * cellWidth, height = (int64_t)usableRows * cellHeight;
    // The tighter direction decides. Division rounds down, so a terminal smaller than the picture
    // at scale 1 gives 0, and the loop below never takes a positive scale under 1.
    int64_t scale = std::min(width / PictureWidth(1), height / PictureHeight(1));
    while (scale > 1 && scale * scale * PictureWidth(1) * PictureHeight(1) > MOST_IMAGE_PIXELS) scale--;
    if (scale < 1) return layout;
    layout.fits = true;
    layout.scale = (int)scale;
    const int64_t left = (width - PictureWidth(layout.scale)) / 2, top = (height - PictureHeight(layout.scale)) / 2;
    layout.column = (int)(left / cellWidth);
    layout.row = (int)(top / cellHeight);
    // Without pixel offsets the image starts at its cell's corner, less than one cell left of and
    // above the true centre.
    if (protocol.pixelOffsets) {
        layout.offsetX = (int)(left % cellWidth);
        layout.offsetY = (int)(top % cellHeight);
    }
    return layout;
}

// When the picture does not fit, this returns before changing image, screen or out, so an image
// shown earlier still counts as shown until LeaveImageFrames.
bool EncodeImageFrame(ImageScreen& image, TerminalScreen& screen, const ConsoleModel& model, bool synchronized,
                      std::string& out) {
    const ImageProtocol& protocol = *image.protocol;
    const PixelLayout layout = ChoosePixelLayout(screen.columns, screen.rows, image.cellWidth, image.cellHeight, protocol);
    if (!layout.fits) return false;
    std::string body;
    // A change of scale, cell or offset counts as a new place, since the new image might not cover
    // all of the old one.
    if (!image.shown || !(layout == image.layout)) {
        if (image.shown && protocol.erase) body += protocol.erase;
        body += "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
        InvalidateTerminalScreen(screen);  // the cells are gone
        image.shown = true;
        image.layout = layout;
        // Forgetting the title makes the comparison below send a non-empty one again.
        image.title.clear();
    }
    if (image.title != model.title) {
        body += "\x1b]2;";
        // Control bytes are dropped because an ESC or BEL inside the title would end the sequence
        // early; bytes beyond ASCII go too.
        for (unsigned char c : model.title)
            if (c >= 0x20 && c < 0x7F) body += (char)c;
        body += '\a';
        // The unfiltered title is kept, so a title with dropped bytes still compares equal next
        // time and is not resent.
        image.title = model.title;
    }
    body += "\x1b[";
    // The layout counts cells from 0, the terminal from 1.
    AppendNumber(body, (uint32_t)layout.row + 1);
    body += ';';
    AppendNumber(body, (uint32_t)layout.column + 1);
    body += 'H';
    protocol.encode(body, model, layout);
    if (protocol.erase) ImageToErase = protocol.erase;
    if (synchronized) out += "\x1b[?2026h";
    out += body;
    if (synchronized) out += "\x1b[?2026l";
    return true;
}

void LeaveImageFrames(ImageScreen& image, TerminalScreen& screen, std::string& out) {
    if (!image.shown) return;  // the screen is cleared and repainted
    if (image.protocol->erase) out += image.protocol->erase;
    // The erasing bytes are already in out, so the way out need not send them again.
    ImageToErase = nullptr;
    image.shown = false;
    InvalidateTerminalScreen(screen);
}

// The exchange reads and clears in one step, so two callers cannot both get the bytes.
const char* TakeImageToErase() { return ImageToErase.exchange(nullptr); }
