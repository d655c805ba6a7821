// terminal_replies_fuzz.cpp - the replies to the start-up probes (device
// attributes, mode 2026, kitty keyboard and graphics, cursor position, window
// and cell sizes in pixels, colours) among keys and mouse reports, cut into
// reads at any points, gathered as the probes gather them, and the pixels
// mode's layout for the cell size they give.
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "platform/pixels/cell_pixels.h"
#include "platform/terminal/images.h"
#include "platform/tty/input_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in{data, size};
    const uint8_t setup = in.Byte();
    KeyDecoder decoder;
    decoder.replies = !(setup & 1);
    decoder.kitty = setup & 2;
    DWORD now = 1000;
    TerminalReplies all;
    std::vector<INPUT_RECORD> events;
    while (in.size > 0) {
        const size_t length = in.Byte() % 96;
        const size_t take = length < in.size ? length : in.size;
        TerminalReplies replies;
        events.clear();
        DecodeTerminalInput(decoder, (const char*)in.data, take, now, events, replies);
        in.data += take;
        in.size -= take;
        now += in.Byte() % 40;
        for (const INPUT_RECORD& e : events)
            if (e.EventType != KEY_EVENT) abort();
        if (decoder.pending.size() > 4096) abort();
        if (replies.cellWidth < 0 || replies.cellHeight < 0 || replies.windowWidth < 0 || replies.windowHeight < 0)
            abort();
        if (!decoder.replies && (replies.cellWidth || replies.windowWidth || replies.cursorColumn || replies.palette ||
                                 replies.kittyGraphics))
            abort();  // only probes that are out get answers
        if (replies.cellWidth) all.cellWidth = replies.cellWidth, all.cellHeight = replies.cellHeight;
        if (replies.windowWidth) all.windowWidth = replies.windowWidth, all.windowHeight = replies.windowHeight;
    }
    // The layout of what the replies said, in a terminal of some size.
    const int columns = 1 + (setup >> 2) * 7, rows = 1 + (setup >> 2) * 3;
    int cellWidth = all.cellWidth, cellHeight = all.cellHeight;
    if (cellWidth == 0 && all.windowWidth > 0) cellWidth = all.windowWidth / columns, cellHeight = all.windowHeight / rows;
    for (const ImageProtocol* protocol : {&KittyImages, &SixelImages}) {
        const PixelLayout layout = ChoosePixelLayout(columns, rows, cellWidth, cellHeight, *protocol);
        if (layout.fits && (!CellSizeBelievable(cellWidth, cellHeight) || layout.scale < 1)) abort();
        if (layout.fits && (int64_t)PictureWidth(layout.scale) * PictureHeight(layout.scale) > MOST_IMAGE_PIXELS)
            abort();
    }
    return 0;
}
