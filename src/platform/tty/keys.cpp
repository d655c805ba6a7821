// keys.cpp - reading and waiting for the keys of a terminal (keys.h).
#include "platform/tty/keys.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/core/system_calls.h"

namespace {

const size_t MOST_BYTES_A_POLL = 65536;

}  // namespace

TerminalReplies ReadTtyKeys(TtyKeys& keys, std::vector<INPUT_RECORD>& events) {
    TerminalReplies replies;
    std::string bytes;
    char chunk[4096];
    while (bytes.size() < MOST_BYTES_A_POLL) {
        const ssize_t n = read(keys.fd, chunk, sizeof chunk);  // VMIN 0, VTIME 0: never blocks
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(chunk, (size_t)n);
    }
    DecodeTerminalInput(keys.decoder, bytes.data(), bytes.size(), MonotonicTickCount(), events, replies);
    if (keys.replies) keys.replies(replies);
    if (replies.signal) raise(replies.signal);
    return replies;
}

bool WaitForTtyKey(TtyKeys& keys, std::vector<INPUT_RECORD> events) {
    for (;;) {
        for (const INPUT_RECORD& e : events)
            if (e.EventType == KEY_EVENT && e.Event.KeyEvent.bKeyDown) return true;
        events.clear();
        // A lone ESC is a key once the grace for the rest of a sequence is over.
        struct pollfd p = {keys.fd, POLLIN, 0};
        const int ready = poll(&p, 1, (int)ESCAPE_GRACE_MS);
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN)) return false;
        ReadTtyKeys(keys, events);
    }
}
