// frame.cpp - console set-up, the frame buffers, presenting.
#include "console/frame.h"

#include "platform/console.h"

FrameBuffer FrameBuffers[2];
FrameBuffer OutputBuffer;
uint8_t CurrentBufferIndex = 0;
Cell* BackBuffer = FrameBuffers[0];

HANDLE ConsoleOutput = nullptr;
HANDLE ConsoleInput = nullptr;
// Corners are inclusive, so 80 x 50 cells end at column 79, row 49. Block transfers also write
// back here the rectangle they actually used.
SMALL_RECT ScreenRegion = {0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1};

bool SetupConsoleGraphics() {
    ConsoleOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    ConsoleInput = GetStdHandle(STD_INPUT_HANDLE);
    SetConsoleTitleA("Vorpaline");
    const SMALL_RECT window = {0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1};
    // A console screen buffer cannot be smaller than its window, so a larger window has to shrink
    // before the buffer is cut to size.
    SetConsoleWindowInfo(ConsoleOutput, TRUE, &window);
    SetConsoleScreenBufferSize(ConsoleOutput, COORD{SCREEN_WIDTH, SCREEN_HEIGHT});
    CurrentBufferIndex = 0;
    BackBuffer = FrameBuffers[CurrentBufferIndex];
    return true;
}

void PresentBuffer(const Cell* cells) {
    WriteConsoleOutputA(ConsoleOutput, cells, TRANSFER_SIZE, TRANSFER_ORIGIN, &ScreenRegion);
}

void PresentFrame() { PresentBuffer(BackBuffer); }

// Index and pointer must change together, because OtherBuffer works from the index. No cells are
// copied: the new back buffer still holds what was last drawn in it.
void SwapFrames() {
    CurrentBufferIndex = 1 - CurrentBufferIndex;
    BackBuffer = FrameBuffers[CurrentBufferIndex];
}

void ClearFrame() {
    for (int i = 0; i < SCREEN_CELLS; i++) {
        // Only the glyph byte: the character field's high byte stays as it was.
        BackBuffer[i].Char.UnicodeChar = (WCHAR)((BackBuffer[i].Char.UnicodeChar & 0xFF00) | 32);
        BackBuffer[i].Attributes = 0;
    }
}

void HideCursor() {
    // The size must lie in 1 to 100 even for an invisible cursor, or the call fails.
    const CONSOLE_CURSOR_INFO info = {1, FALSE};
    SetConsoleCursorInfo(ConsoleOutput, &info);
}
