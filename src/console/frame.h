// frame.h - the frame buffers and presenting them.
//
// Two drawing buffers (the back buffer, into which everything draws, and the
// other buffer) and the output buffer that only transitions compose into.
// A frame is shown with one block write of all 80 x 50 cells.
#pragma once
#include <cstdint>
#include "platform/wintypes.h"

typedef CHAR_INFO Cell;

constexpr int SCREEN_WIDTH = 80;
constexpr int SCREEN_HEIGHT = 50;
constexpr int SCREEN_CELLS = SCREEN_WIDTH * SCREEN_HEIGHT;

typedef Cell FrameBuffer[SCREEN_CELLS];

extern FrameBuffer FrameBuffers[2];
extern FrameBuffer OutputBuffer;
extern uint8_t CurrentBufferIndex;
extern Cell* BackBuffer;  // always &FrameBuffers[CurrentBufferIndex][0]

inline Cell* OtherBuffer() { return FrameBuffers[1 - CurrentBufferIndex]; }

// The console handles and the one shared screen region of every block transfer.
extern HANDLE ConsoleOutput;
extern HANDLE ConsoleInput;
extern SMALL_RECT ScreenRegion;
constexpr COORD TRANSFER_SIZE = {SCREEN_WIDTH, SCREEN_HEIGHT};
constexpr COORD TRANSFER_ORIGIN = {0, 0};

// Sets up the console (title, size, buffers), then loads the palette; returns
// the palette's result.
bool SetupConsoleGraphics();
void PresentFrame();
void PresentBuffer(const Cell* cells);  // the block write PresentFrame and Transition share
void SwapFrames();
void ClearFrame();
void HideCursor();

inline bool SameCell(const Cell& a, const Cell& b) {
    return (uint8_t)a.Char.AsciiChar == (uint8_t)b.Char.AsciiChar && a.Attributes == b.Attributes;
}
