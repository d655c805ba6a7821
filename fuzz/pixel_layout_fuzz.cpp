// pixel_layout_fuzz.cpp - the pixels mode's layout for any terminal size and
// any cell size a terminal may claim: the image fits inside the terminal's
// pixels, within the image budget, at a pixel offset only where the protocol
// has them.
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/pixels/cell_pixels.h"
#include "platform/terminal/images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in{data, size};
    const int columns = (uint16_t)in.Word(), rows = (uint16_t)in.Word();
    const int cellWidth = in.Word(), cellHeight = in.Word();
    const uint8_t how = in.Byte();
    const ImageProtocol& protocol = how & 1 ? SixelImages : KittyImages;
    const PixelLayout layout = ChoosePixelLayout(columns, rows, cellWidth, cellHeight, protocol);
    if (!layout.fits) return 0;
    if (!CellSizeBelievable(cellWidth, cellHeight) || layout.scale < 1) abort();
    const int64_t imageWidth = PictureWidth(layout.scale), imageHeight = PictureHeight(layout.scale);
    if (imageWidth * imageHeight > MOST_IMAGE_PIXELS) abort();
    if (layout.column < 0 || layout.row < 0 || layout.offsetX < 0 || layout.offsetY < 0) abort();
    if (layout.offsetX >= cellWidth || layout.offsetY >= cellHeight) abort();
    if (!protocol.pixelOffsets && (layout.offsetX || layout.offsetY)) abort();
    // Inside the terminal's pixels (sixel's free rows left free).
    const int64_t right = (int64_t)layout.column * cellWidth + layout.offsetX + imageWidth;
    const int64_t bottom = (int64_t)layout.row * cellHeight + layout.offsetY + imageHeight;
    if (right > (int64_t)columns * cellWidth || bottom > (int64_t)(rows - protocol.freeRows) * cellHeight) abort();
    return 0;
}
