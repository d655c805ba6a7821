#!/usr/bin/env python3
"""What the show costs in a terminal that keeps up with anything.

Each case runs the program on a pseudo-terminal of the given size that
reads all it is sent at once and answers the start-up probes as xterm does
(REP, 8 x 17-pixel cells, xterm's palette, no synchronized updates), so the
figures are the program's own, not a terminal emulator's. The show is on
the real clock (--mute); SPACE starts it, ESC ends it. Over the seconds
FROM to FROM + FOR of the show it reports:

  fps      frames sent whole a second (the writer's frame log)
  bytes    bytes a frame
  cores    CPU of the program, user + system of all its threads, a second
  peakMB   its peak resident memory (VmHWM)

  scripts/measure-terminal-pty.py [options] CASE...
  CASE     COLUMNSxROWS:DEPTH, DEPTH 24 (COLORTERM=truecolor), 256
           (TERM=xterm-256color) or 16 (TERM=xterm)

Several --program options are measured side by side: each round runs every
program's cases, one program after the other, and the table gives each
figure's median over the rounds.
"""
import argparse
import concurrent.futures
import fcntl
import os
import re
import select
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

CELL_WIDTH, CELL_HEIGHT = 8, 17

# xterm's default palette (SGR numbering), as it answers OSC 4 queries.
XTERM_PALETTE = [
    (0x00, 0x00, 0x00), (0xCD, 0x00, 0x00), (0x00, 0xCD, 0x00), (0xCD, 0xCD, 0x00),
    (0x00, 0x00, 0xEE), (0xCD, 0x00, 0xCD), (0x00, 0xCD, 0xCD), (0xE5, 0xE5, 0xE5),
    (0x7F, 0x7F, 0x7F), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x5C, 0x5C, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

DEPTH_ENVIRONMENT = {
    "24": {"TERM": "xterm-256color", "COLORTERM": "truecolor"},
    "256": {"TERM": "xterm-256color"},
    "16": {"TERM": "xterm"},
}

QUERY = re.compile(rb"\x1b\[c|\x1b\[6n|\x1b\[1[46]t|\x1b\[\?2026\$p|\x1b\]4;(\d+);\?(?:\x1b\\|\x07)")


def reply(match, columns, rows):
    """xterm's answer to one query."""
    query = match.group(0)
    if query == b"\x1b[c":
        return b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"
    if query == b"\x1b[6n":
        return b"\x1b[1;3R"  # REP repeated the shade: the cursor is in the third column
    if query == b"\x1b[16t":
        return b"\x1b[6;%d;%dt" % (CELL_HEIGHT, CELL_WIDTH)
    if query == b"\x1b[14t":
        return b"\x1b[4;%d;%dt" % (rows * CELL_HEIGHT, columns * CELL_WIDTH)
    if query.startswith(b"\x1b[?2026"):
        return b"\x1b[?2026;0$y"  # not a mode xterm knows
    entry = int(match.group(1))
    if entry >= len(XTERM_PALETTE):
        return b""
    r, g, b = XTERM_PALETTE[entry]
    return b"\x1b]4;%d;rgb:%02x%02x/%02x%02x/%02x%02x\x1b\\" % (entry, r, r, g, g, b, b)


def cpu_ticks(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime, stime: all threads
    except OSError:
        return 0


def peak_megabytes(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def show_start(log_path):
    """The writer's seconds at the show's first frame, or None."""
    try:
        with open(log_path) as f:
            for line in f:
                fields = line.split()
                if len(fields) >= 4 and fields[2] == "0":
                    return float(fields[0])
    except OSError:
        pass
    return None


def measure(program, case, start_at, seconds, extra):
    size, depth = case.split(":")
    columns, rows = (int(v) for v in size.split("x"))
    work = tempfile.mkdtemp(prefix="measure-pty-")
    log_path = os.path.join(work, "frames.log")
    env = dict(os.environ)
    env.pop("COLORTERM", None)
    env.pop("TMUX", None)
    env.pop("STY", None)
    env.update(DEPTH_ENVIRONMENT[depth])
    env["VORPALINE_TERMINAL_FRAME_LOG"] = log_path
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ,
                struct.pack("HHHH", rows, columns, columns * CELL_WIDTH, rows * CELL_HEIGHT))

    def own_terminal():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    with open(os.path.join(work, "errors"), "wb") as errors:
        child = subprocess.Popen([program, "--mute"] + extra, stdin=slave, stdout=slave, stderr=errors, env=env,
                                 cwd=os.path.dirname(os.path.abspath(__file__)) + "/..",
                                 start_new_session=True, preexec_fn=own_terminal)
    os.close(slave)
    began = time.monotonic()
    tail = b""
    started = None  # the harness's clock when the show's first frame was logged
    next_space = began + 3
    cpu = {}
    peak = 0.0
    ended = False
    try:
        while True:
            now = time.monotonic()
            # SPACE starts the show at the prompt, and skips a scene in it:
            # one more only while no frame of the show has been sent.
            if started is None and now >= began + 3:
                if show_start(log_path) is not None:
                    started = now
                elif now >= next_space:
                    os.write(master, b" ")
                    next_space = now + 1
            if started is not None:
                for mark in (start_at, start_at + seconds):
                    if mark not in cpu and now >= started + mark:
                        cpu[mark] = (cpu_ticks(child.pid), now)
                if len(cpu) == 2 and not ended:
                    peak = peak_megabytes(child.pid)
                    os.write(master, b"\x1b")
                    ended = True
                    end_by = now + 10
            if ended and (child.poll() is not None or now > end_by):
                break
            if child.poll() is not None:
                break
            ready, _, _ = select.select([master], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(master, 1 << 20)
            except OSError:
                break
            if not data:
                break
            scan = tail + data
            for match in QUERY.finditer(scan):
                if match.end() > len(tail):
                    answer = reply(match, columns, rows)
                    if answer:
                        os.write(master, answer)
            tail = scan[-24:]
    finally:
        if child.poll() is None:
            child.send_signal(signal.SIGTERM)
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
        os.close(master)
    result = {"fps": 0.0, "bytes": 0.0, "cores": 0.0, "peakMB": peak}
    first = show_start(log_path)
    if len(cpu) < 2 or first is None:
        with open(os.path.join(work, "errors"), "rb") as f:
            sys.stderr.write("measure-terminal-pty: %s %s ended early: %s\n" % (program, case, f.read()[-400:]))
        return result
    (ticks0, t0), (ticks1, t1) = cpu[start_at], cpu[start_at + seconds]
    result["cores"] = (ticks1 - ticks0) / os.sysconf("SC_CLK_TCK") / (t1 - t0)
    whole = sent = total = 0
    with open(log_path) as f:
        for line in f:
            fields = line.split()
            at = float(fields[0])
            if fields[2] == "0" and first + start_at <= at < first + start_at + seconds:
                sent += 1
                total += int(fields[1])
                whole += fields[3] == "1"
    result["fps"] = whole / seconds
    result["bytes"] = total / sent if sent else 0
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cases", nargs="+", metavar="CASE")
    parser.add_argument("--program", action="append",
                        help="a program to measure (repeat to compare; default build/vorpaline)")
    parser.add_argument("--from", dest="start_at", type=float, default=45, help="seconds into the show (45)")
    parser.add_argument("--for", dest="seconds", type=float, default=30, help="seconds measured (30)")
    parser.add_argument("--rounds", type=int, default=1, help="rounds (1)")
    parser.add_argument("--jobs", type=int, default=4, help="cases run at once (4)")
    parser.add_argument("--option", action="append", default=[], help="an option for the program")
    args = parser.parse_args()
    programs = [os.path.abspath(p) for p in (args.program or ["build/vorpaline"])]
    for case in args.cases:
        if not re.fullmatch(r"\d+x\d+:(24|256|16)", case):
            parser.error("no case %s (COLUMNSxROWS:24|256|16)" % case)
    for program in programs:
        if not os.access(program, os.X_OK):
            parser.error("no program %s (build first)" % program)
    results = {}
    for _ in range(args.rounds):
        for program in programs:
            with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
                runs = {case: pool.submit(measure, program, case, args.start_at, args.seconds, args.option)
                        for case in args.cases}
                for case, run in runs.items():
                    results.setdefault((program, case), []).append(run.result())
    print("%-40s %-12s %6s %10s %6s %7s" % ("program", "case", "fps", "bytes", "cores", "peakMB"))
    for program in programs:
        for case in args.cases:
            runs = results[(program, case)]
            median = {k: statistics.median(r[k] for r in runs) for k in runs[0]}
            print("%-40s %-12s %6.1f %10.0f %6.3f %7.1f" % (program[-40:], case, median["fps"], median["bytes"],
                                                        median["cores"], median["peakMB"]))


if __name__ == "__main__":
    main()
