#!/usr/bin/env bash
# How many frames a second reach a real terminal: xterm with DejaVu Sans
# Mono 10 (8 x 17-pixel cells) under Xvfb, the show on the real clock
# (--mute, no --hold), so that the writer skips frames where xterm is slow.
#
# For each case the program starts in an xterm of the given size, SPACE
# starts the show, and ESC ends it after FROM + FOR seconds of it. The
# writer's frame log (VORPALINE_TERMINAL_FRAME_LOG: a line a frame sent)
# gives, over the FOR seconds from FROM: fps (frames sent whole a second),
# bytes a frame, and the rate in MB/s; /proc gives the program's CPU over
# the same seconds (cores: user + system of all its threads a second) and
# its peak memory.
#
#   scripts/measure-terminal-rate.sh CASE...
#   CASE  COLUMNSxROWS:DEPTH, DEPTH 24 (COLORTERM=truecolor), 256
#         (TERM=xterm-256color) or 16 (TERM=xterm)
# Environment: BUILD_DIR (build; relative to the repository or absolute),
# FROM (55: seconds into the show; the 20 s from there are the busiest at
# 200 x 60 in 24-bit colour, frames of 200 to 300 KB), FOR (20), LOGS (a
# folder to keep the frame logs in: a line a frame, as writer.cpp writes it).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
program=$build/vorpaline
from=${FROM:-55}
for=${FOR:-20}
[ $# -gt 0 ] || { sed -n '2,18p' "$0" >&2; exit 2; }
[ -x "$program" ] || { echo "measure-terminal-rate: no $program (build first)" >&2; exit 1; }
for tool in Xvfb xterm xdotool; do
  command -v "$tool" >/dev/null || { echo "measure-terminal-rate: needs $tool" >&2; exit 1; }
done

. scripts/start-xvfb.sh
start_scratch_display measure-terminal-rate 3900x2250x24

# The user and system clock ticks of a process so far, all its threads.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

printf '%-16s %6s %12s %8s %6s %8s\n' case fps bytes/frame MB/s cores peakMB
for case in "$@"; do
  IFS=: read -r size depth <<<"$case"
  columns=${size%x*} rows=${size#*x}
  case $depth in
    24) envs="TERM=xterm-256color COLORTERM=truecolor" ;;
    256) envs="TERM=xterm-256color" ;;
    16) envs="TERM=xterm" ;;
    *) echo "measure-terminal-rate: no depth $depth" >&2; exit 2 ;;
  esac
  log=$work/frames-${case//:/-}.log
  rm -f "$log"
  run="cd '$PWD' && env -u COLORTERM $envs VORPALINE_TERMINAL_FRAME_LOG=$log $program --mute 2>$work/errors"
  xterm -class RateTerm -fa 'DejaVu Sans Mono' -fs 10 -b 0 +sb -bg black -fg white \
    -geometry "${columns}x${rows}+0+0" -e sh -c "$run" &
  terminal=$!
  find_window "$terminal"
  [ -n "$window" ] || { echo "measure-terminal-rate: no xterm window for $case" >&2; exit 1; }
  # The loader's text, then SPACE at the prompt; ESC ends the show.
  sleep 3
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers space
  # The program's CPU (user + system, all threads) over the same seconds,
  # and its peak memory.
  pid=$(pgrep -n -f "^$program --mute" || true)
  sleep "$from"
  cpu0=$(cpu_ticks "$pid")
  sleep "$for"
  cpu1=$(cpu_ticks "$pid")
  peak=$(awk '/^VmHWM/ { print $2 / 1024 }' "/proc/$pid/status" 2>/dev/null || echo 0)
  sleep 1
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key --clearmodifiers Escape
  for _ in $(seq 50); do kill -0 "$terminal" 2>/dev/null || break; sleep 0.1; done
  kill "$terminal" 2>/dev/null || true
  wait "$terminal" 2>/dev/null || true
  terminal=""
  [ -s "$log" ] || { echo "measure-terminal-rate: $case wrote no frame log" >&2; cat "$work/errors" >&2 || true; exit 1; }
  [ -n "${LOGS:-}" ] && mkdir -p "$LOGS" && cp "$log" "$LOGS/"
  # Columns: seconds, bytes, text, whole, waited. The show starts at its first frame.
  cores=$(echo "($cpu1 - $cpu0) / $(getconf CLK_TCK) / $for" | bc -l)
  awk -v from="$from" -v for_="$for" -v name="$case" -v cores="$cores" -v peak="$peak" '
    $3 == 0 && start == "" { start = $1 }
    start != "" && $1 >= start + from && $1 < start + from + for_ { bytes += $2; if ($4 == 1) whole++; sent++ }
    END {
      if (start == "" || sent == 0) { printf "%-16s no frames of the show\n", name; exit 1 }
      printf "%-16s %6.1f %12.0f %8.2f %6.2f %8.0f\n", name, whole / for_, bytes / sent, bytes / for_ / 1e6, cores, peak
    }' "$log"
done
