// frame_encoder_fuzz.cpp - the terminal's frame encoder over a series of
// frames built from any bytes: any cells, cursor, title, terminal size,
// render mode, colour depth and byte budget, each frame encoded against what
// the previous ones left.
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "platform/console.h"
#include "platform/terminal/view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in{data, size};
    auto screen = std::make_unique<TerminalScreen>();
    auto model = std::make_unique<ConsoleModel>();
    for (int y = 0; y < CONSOLE_ROWS; y++)
        for (int x = 0; x < CONSOLE_COLUMNS; x++) {
            model->cells[y][x].Char.UnicodeChar = ' ';
            model->cells[y][x].Attributes = 7;
        }
    model->cursor = {0, 0};
    model->attribute = 7;
    model->cursorVisible = true;
    model->cursorSize = 25;
    const uint8_t setup = in.Byte();
    TerminalView view;
    view.mode = (TerminalMode)(setup % 3);  // automatic, cells or half (pixels is not text)
    view.literal = view.mode == TerminalMode::Cells && (setup & 4);
    view.colours.depth = (ColourDepth)((setup >> 3) % 3);
    view.colours.darkBackgrounds = setup & 32;
    view.colours.exactPalette = setup & 64;
    screen->repeat = setup & 128;
    TerminalViewState scratch;
    std::string out;
    for (int frame = 0; frame < 8 && in.size > 0; frame++) {
        const uint8_t flags = in.Byte();
        if (flags & 1) {
            screen->columns = 1 + in.Byte() % 120;
            screen->rows = 1 + in.Byte() % 70;
            InvalidateTerminalScreen(*screen);
        }
        screen->synchronized = flags & 2;
        const bool text = flags & 16;
        // A budget of 0 (none) or of a few hundred bytes and up: the frame
        // may be sent in turns.
        const uint8_t budget = in.Byte();
        screen->byteBudget = budget < 128 ? 0 : (size_t)budget * 16;
        model->cursorVisible = flags & 4;
        model->cursor = {(SHORT)(in.Byte() % CONSOLE_COLUMNS), (SHORT)(in.Byte() % CONSOLE_ROWS)};
        if (flags & 8) model->title.assign((const char*)in.data, in.size < 16 ? in.size : 16);
        // Runs of changed cells: start, length, glyph, attribute.
        for (int runs = in.Byte() % 16; runs > 0; runs--) {
            int at = (in.Byte() | in.Byte() << 8) % (CONSOLE_ROWS * CONSOLE_COLUMNS);
            const int length = in.Byte();
            const uint8_t glyph = in.Byte(), attribute = in.Byte();
            for (int n = 0; n < length && at < CONSOLE_ROWS * CONSOLE_COLUMNS; n++, at++) {
                CHAR_INFO& cell = model->cells[at / CONSOLE_COLUMNS][at % CONSOLE_COLUMNS];
                cell.Char.UnicodeChar = (WCHAR)(uint8_t)(glyph + n * (flags >> 5));
                cell.Attributes = attribute;
            }
        }
        // Encoded until complete (a budget sends it in turns, each turn
        // making progress); then encoding it again sends nothing.
        bool complete = false;
        for (int turn = 0; turn < 4000 && !complete; turn++) {
            out.clear();
            complete = EncodeConsoleFrame(*screen, *model, view, text, scratch, out);
        }
        if (!complete) abort();
        out.clear();
        EncodeConsoleFrame(*screen, *model, view, text, scratch, out);
        if (!out.empty()) abort();
    }
    return 0;
}
