#!/usr/bin/env bash
# How the cells modes look in a real terminal: xterm with DejaVu Sans Mono 10
# (8 x 17-pixel cells) under Xvfb, as a new user would see the demo.
#
# For each case the program runs in an xterm of the given size with
# --hold T (the frame on screen at T seconds of the show stays), the
# terminal's window is captured once it has settled, and look_figures
# compares it with the headless picture of the same moment (--png T:FILE):
# aspect (designed 1.600), fill (the share of the limiting side), e25 (mean
# RGB distance at 80 x 25) and stray (black cells showing lit pixels).
#
#   scripts/measure-terminal-look.sh [--check] CASE...
#   CASE  COLUMNSxROWS:DEPTH[:WHAT...]
#         DEPTH  24 (COLORTERM=truecolor), 256 (TERM=xterm-256color), 16
#                (TERM=xterm, xterm's own palette), 16x (16 with --exact-palette)
#         WHAT   cells (--mode cells); screen, screen256 (inside GNU screen with
#                TERM=screen or screen-256color, COLORTERM=truecolor leaked
#                from outside); tmux (inside tmux, status line on; the
#                figures leave it out); colorN=#RRGGBB (xterm's palette entry
#                N, 0-15, changed: -xrm 'LookTerm*colorN: #RRGGBB')
#   --check  fail unless every case meets its figures: aspect 1.55-1.65
#            (80 x 25, where the console's own grid is kept: 1.47-1.65, as
#            it is 1.506 in these cells; cells: 1.45-1.70), fill >= 0.90,
#            stray <= 1 %, and e25 within its depth's bound (24: 2, 256: 9,
#            16: 25, 16x: 13; screen 33, screen256 9, tmux 13: its pane is
#            a row short of 80 x 25, so resampled). A grid other than the
#            80 x 25 the figure is taken at costs something by itself: half
#            cells that straddle console cells mix them, and the resample
#            makes up for that only as far as its tint limit allows (24-bit,
#            each cell the half, quadrant or eighth block closest to the
#            console cells it covers: 1.0 at 120 x 40, where a cell covers
#            parts of two or three console rows and often two columns; 0.6
#            at 200 x 60, 0.5 at 480 x 127; 0.6 at 80 x 25, whose halves are
#            8 and 9 pixels): the bounds are that and each depth's.
# Environment: BUILD_DIR (build; relative to the repository or absolute),
# HOLD (46.5, the globe), SHOTS (a folder to keep the screenshots in;
# default none).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
program=$build/vorpaline
figures=$build/look_figures
hold=${HOLD:-46.5}
check=no
[ "${1:-}" = --check ] && { check=yes; shift; }
[ $# -gt 0 ] || { sed -n '2,36p' "$0" >&2; exit 2; }
for f in "$program" "$figures"; do
  [ -x "$f" ] || { echo "measure-terminal-look: no $f (build first)" >&2; exit 1; }
done
for tool in Xvfb xterm import convert xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "measure-terminal-look: needs $tool" >&2; exit 1; }
done

. scripts/start-xvfb.sh
start_scratch_display measure-terminal-look 3900x2250x24

background=123456  # no console colour: the terminal's own, around the picture
"$program" --png "$hold:$work/reference.png" </dev/null >/dev/null 2>&1
convert "$work/reference.png" "$work/reference.ppm"
[ -n "${SHOTS:-}" ] && mkdir -p "$SHOTS" && cp "$work/reference.png" "$SHOTS/headless-$hold.png"

failed=0
printf '%-28s %7s %5s %6s %7s\n' case aspect fill e25 stray
for case in "$@"; do
  IFS=: read -r size depth whats <<<"$case"
  columns=${size%x*} rows=${size#*x}
  options="--mute --hold $hold"
  envs="TERM=xterm"
  case $depth in
    24) envs="TERM=xterm-256color COLORTERM=truecolor" ;;
    256) envs="TERM=xterm-256color" ;;
    16) ;;
    16x) options="$options --exact-palette" ;;
    *) echo "measure-terminal-look: no depth $depth" >&2; exit 2 ;;
  esac
  bound=$(case $depth in 24) echo 2 ;; 256) echo 9 ;; 16) echo 25 ;; 16x) echo 13 ;; esac)
  low=1.55 high=1.65
  [ "$size" = 80x25 ] && low=1.47
  wrap="" inner="" statusLine=no resources=()
  for what in ${whats//:/ }; do
    case $what in
      cells) options="$options --mode cells"; low=1.45 high=1.70 ;;
      # (screen 4.09 makes TERM screen.xterm-256color in an xterm-256color
      # whatever -T says: the program is given the TERM the case names.)
      screen) wrap="screen -T screen"; inner="TERM=screen"; envs="TERM=xterm-256color COLORTERM=truecolor"; bound=33 ;;
      screen256) wrap="screen -T screen-256color"; inner="TERM=screen-256color"
        envs="TERM=xterm-256color COLORTERM=truecolor"; bound=9 ;;
      tmux) wrap="tmux -f /dev/null -L look-$$ new-session"; envs="TERM=xterm-256color"; statusLine=yes; bound=13 ;;
      color[0-9]=\#??????|color1[0-5]=\#??????) resources+=(-xrm "LookTerm*${what%%=*}: ${what#*=}") ;;
      *) echo "measure-terminal-look: no $what" >&2; exit 2 ;;
    esac
  done
  rm -f "$work/pid" "$work/last.ppm"
  run="cd '$PWD' && env -u COLORTERM $envs $wrap sh -c 'echo \$\$ > $work/pid; exec env $inner $program $options 2>$work/errors'"
  xterm -class LookTerm "${resources[@]}" -fa 'DejaVu Sans Mono' -fs 10 -b 0 +sb -bg "#$background" -fg white \
    -geometry "${columns}x${rows}+0+0" -e sh -c "$run" &
  terminal=$!
  find_window "$terminal"
  # The frame is held once three captures a second apart are the same.
  settled=no same=0
  for _ in $(seq 120); do
    sleep 1
    import -depth 8 -window "$window" "$work/screen.ppm" 2>/dev/null || continue
    if [ -f "$work/last.ppm" ] && cmp -s "$work/screen.ppm" "$work/last.ppm" && [ -f "$work/pid" ]; then
      same=$((same + 1))
      [ $same -ge 2 ] && { settled=yes; break; }
    else
      same=0
    fi
    cp "$work/screen.ppm" "$work/last.ppm"
  done
  # tmux's status line (the last row) is no part of the picture.
  [ "$statusLine" = yes ] && convert "$work/screen.ppm" -gravity south -chop 0x17 -depth 8 "$work/screen.ppm"
  name="${case//:/-}"
  [ -n "${SHOTS:-}" ] && convert "$work/screen.ppm" "$SHOTS/look-$name.png"
  read -r aspect fill e25 stray _ <<<"$("$figures" "$work/screen.ppm" "$work/reference.ppm" $background || true)"
  printf '%-28s %7s %5s %6s %6.1f%%\n' "$case" "$aspect" "$fill" "$e25" "$(echo "$stray * 100" | bc -l)"
  if [ "$check" = yes ]; then
    ok=$(echo "$settled" "$aspect >= $low && $aspect <= $high && $fill >= 0.90 && $stray <= 0.01 && $e25 <= $bound" |
      { read -r s rest; [ "$s" = yes ] && echo "$rest" | bc -l || echo 0; })
    [ "$ok" = 1 ] || { echo "measure-terminal-look: $case misses its figures (aspect $low-$high, fill 0.90, stray 1 %, e25 $bound)" >&2
      cat "$work/errors" >&2 2>/dev/null || true; failed=1; }
  fi
  kill "$terminal" 2>/dev/null || true
  wait "$terminal" 2>/dev/null || true
  terminal=""
done
exit $failed
