// writer.h - the thread that sends frames to the terminal (platform-internal).
//
// The program's thread never waits for the terminal: every change of the
// console model is copied into one "latest" slot, and the writer thread
// encodes the newest copy against what the terminal shows (encoder.h, or
// images.h in the pixels mode) and sends it through the session's
// non-blocking descriptor (session.h). A frame not yet sent is replaced by a
// newer one, so a slow terminal skips frames instead of piling them up. The
// writer paces itself (FrameGovernor, output.h): no frame before the last
// one is taken, and inside tmux or on a slow link every frame stays under
// SLOW_LINK_BUDGET bytes and the interval stretches to what the link carries.
// For measurements (scripts/measure-terminal-rate.sh) the environment
// variable VORPALINE_TERMINAL_FRAME_LOG names a file that gets a line for
// each frame sent.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include "platform/core/console_model.h"
#include "platform/terminal/encoder.h"
#include "platform/terminal/images.h"
#include "platform/terminal/view.h"

// Starts the thread, which shows the screen's terminal (its size and what
// it can do) in the view, and in images where pixels has a protocol. The
// thread takes no signal but the faults it causes itself.
void StartWriter(const TerminalScreen& screen, const TerminalView& view, const ImageScreen& pixels);
// Stops it; a frame in flight is dropped.
void StopWriter();
bool WriterRunning();

// The newest model, for the writer to show.
void QueueFrame(const ConsoleModel& model);
// A frame was presented: the loader's text is over, frames are pictures.
void NoteShowStarted();
// Bytes to send before the next frame.
void QueueControl(const char* bytes);

// Whether updates go in DEC mode 2026 (synchronized output).
void SetSynchronizedUpdates(bool synchronized);

// Async-signal-safe, for the signal handlers:
// keeps the writer off the terminal while a handler uses it (its writes
// never block, so this is short), and lets it on again;
void PauseWriter();
void ResumeWriter();
// the terminal's size changed, or its screen was lost: the next frame reads
// the size and repaints all of it.
void RepaintScreen();
