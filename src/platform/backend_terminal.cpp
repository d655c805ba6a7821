// backend_terminal.cpp - the terminal backend (first version: shows loader text only).
#include "platform/backend.h"

const PlatformBackend* StartTerminalBackend(const PlatformOptions& options) { return StartPlainTextBackend(options); }
