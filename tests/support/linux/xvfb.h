// xvfb.h - an X server of the test's own (Xvfb).
#pragma once
#include <optional>
#include <string>

#include "support/run.h"

namespace support {

// Starts Xvfb with one screen of `screen` ("WIDTHxHEIGHTxDEPTH") on a display
// number it picks itself (-displayfd), its output discarded; the server goes
// into `server`. Returns the display's name (":N"), or empty when the server
// did not tell its number within 20 s.
std::string StartXvfb(const std::string& screen, std::optional<Child>& server);

}  // namespace support
