// images.cpp - the pixels mode's frames: where the image goes, and what it
// clears, erases and titles on the way, whichever protocol draws it.
#include "platform/terminal/images.h"

#include <algorithm>
#include <atomic>

#include "platform/pixels/cell_pixels.h"
#include "platform/terminal/numbers.h"

namespace {

// The erasing bytes of an image on the screen, for the way out.
std::atomic<const char*> ImageToErase{nullptr};

}  // namespace

PixelLayout ChoosePixelLayout(int columns, int rows, int cellWidth, int cellHeight, const ImageProtocol& protocol) {
    PixelLayout layout;
    if (cellWidth <= 0 || cellHeight <= 0 || columns <= 0 || rows <= 0) return layout;
    const int usableRows = rows - protocol.freeRows;
    const int width = columns * cellWidth, height = usableRows * cellHeight;
    const int scale = std::min(width / PictureWidth(1), height / PictureHeight(1));
    if (scale < 1) return layout;
    layout.fits = true;
    layout.scale = scale;
    const int left = (width - PictureWidth(scale)) / 2, top = (height - PictureHeight(scale)) / 2;
    layout.column = left / cellWidth;
    layout.row = top / cellHeight;
    if (protocol.pixelOffsets) {
        layout.offsetX = left % cellWidth;
        layout.offsetY = top % cellHeight;
    }
    return layout;
}

bool EncodeImageFrame(ImageScreen& image, TerminalScreen& screen, const ConsoleModel& model, bool synchronized,
                      std::string& out) {
    const ImageProtocol& protocol = *image.protocol;
    const PixelLayout layout = ChoosePixelLayout(screen.columns, screen.rows, image.cellWidth, image.cellHeight, protocol);
    if (!layout.fits) return false;
    std::string body;
    if (!image.shown || !(layout == image.layout)) {
        if (image.shown && protocol.erase) body += protocol.erase;
        body += "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
        InvalidateTerminalScreen(screen);  // the cells are gone
        image.shown = true;
        image.layout = layout;
        image.title.clear();
    }
    if (image.title != model.title) {
        body += "\x1b]2;";
        for (unsigned char c : model.title)
            if (c >= 0x20 && c < 0x7F) body += (char)c;
        body += '\a';
        image.title = model.title;
    }
    body += "\x1b[";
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
    ImageToErase = nullptr;
    image.shown = false;
    InvalidateTerminalScreen(screen);
}

const char* TakeImageToErase() { return ImageToErase.exchange(nullptr); }
