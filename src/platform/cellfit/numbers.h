// numbers.h - decimal numbers in escape sequences (platform-internal): the
// parameters of the encoder's cursor moves and colours, and of images.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstdint>
#include <string>

// Appends n in decimal.
inline void AppendNumber(std::string& out, uint32_t n) {
    char digits[12];
    int count = 0;
    do digits[count++] = (char)('0' + n % 10);
    while ((n /= 10) > 0);
    while (count > 0) out += digits[--count];
}

// The bytes of n in decimal, for the encoder's estimates of a sequence's
// length; counted up to 3 (a colour channel, and the columns, rows and runs
// of any usual terminal, have no more).
inline int Digits(uint32_t n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }
