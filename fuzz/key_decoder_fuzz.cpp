// key_decoder_fuzz.cpp - the terminal's key decoder on any bytes, cut into
// reads at any points, with and without the kitty keyboard protocol, time
// passing between the reads.
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "platform/tty/input_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in{data, size};
    KeyDecoder decoder;
    decoder.kitty = in.Byte() & 1;
    DWORD now = 1000;
    std::vector<INPUT_RECORD> events;
    while (in.size > 0) {
        const size_t length = in.Byte() % 64;
        const size_t take = length < in.size ? length : in.size;
        TerminalReplies replies;
        events.clear();
        DecodeTerminalInput(decoder, (const char*)in.data, take, now, events, replies);
        in.data += take;
        in.size -= take;
        now += in.Byte() % 50;
        for (const INPUT_RECORD& e : events)
            if (e.EventType != KEY_EVENT) abort();
        if (decoder.pending.size() > 4096) abort();  // an unfinished sequence never piles up
    }
    // Long after: everything pending comes out.
    TerminalReplies replies;
    events.clear();
    DecodeTerminalInput(decoder, nullptr, 0, now + 10 * ESCAPE_GRACE_MS, events, replies);
    return 0;
}
