// device.cpp - the foreground terminal and its raw modes (device.h).
#include "platform/tty/device.h"

#include <fcntl.h>
#include <unistd.h>

// Opens the controlling terminal and switches it between saved and raw modes; ReadTtyModes must
// fill a TtyModes before EnterRawModes can act, and RestoreTtyModes undoes only a switch that
// succeeded.
int OpenForegroundTerminal() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!isatty(fd) || tcgetpgrp(fd) != getpgrp()) {
        close(fd);
        return -1;
    }
    return fd;
}

bool ReadTtyModes(TtyModes& modes, int fd) {
    // Cleared first, so after a failed read entering and restoring do nothing.
    modes.fd = -1;
    modes.rawInForce = 0;
    if (!isatty(fd) || tcgetattr(fd, &modes.saved) != 0) return false;
    modes.fd = fd;
    modes.raw = modes.saved;
    modes.raw.c_iflag &= ~(tcflag_t)(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
    modes.raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | IEXTEN);
    modes.raw.c_cc[VMIN] = 0;
    modes.raw.c_cc[VTIME] = 0;
    return true;
}

void EnterRawModes(TtyModes& modes) {
    if (modes.fd >= 0 && tcsetattr(modes.fd, TCSANOW, &modes.raw) == 0) modes.rawInForce = 1;
}

bool RestoreTtyModes(TtyModes& modes, bool dropUnread) {
    if (!modes.rawInForce || modes.fd < 0) return false;
    // Flushed before the switch back, so unread keys don't reach the terminal's next reader.
    if (dropUnread) tcflush(modes.fd, TCIFLUSH);
    tcsetattr(modes.fd, TCSANOW, &modes.saved);
    // Cleared last: a handler interrupting earlier just restores the same modes twice.
    modes.rawInForce = 0;
    return true;
}
