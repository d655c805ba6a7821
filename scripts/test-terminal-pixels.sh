#!/usr/bin/env bash
# The pixels mode in real terminals under Xvfb: xterm as a VT340 (sixel) and
# kitty (the kitty graphics protocol, drawn with software OpenGL).
#
# The program runs in the terminal with --mode pixels --hold T, which keeps
# the frame on screen at T seconds of the show; a screenshot's image region
# must equal the headless picture of the same frame (--png T:FILE) pixel for
# pixel, as console colours: sixel gives colour registers in whole percent,
# so xterm shows 0x80 as 0x7F and 0xC0 as 0xBF; each pixel is mapped to the
# nearest of the 16 console colours before comparing (kitty's PNG is exact
# and maps to itself). Then SIGTERM must leave the screen without the image.
#
#   scripts/test-terminal-pixels.sh [BUILD_DIR]   (default build)
# Screenshots are left in $SHOTS (default a temporary folder, removed).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-${BUILD_DIR:-build}}
program=$PWD/$build/vorpaline
[ -x "$program" ] || { echo "test-terminal-pixels: no program at $program (build first)" >&2; exit 1; }

# What it needs, when missing (scripts/install-deps.sh test installs these too).
missing=()
for p in xvfb xterm kitty imagemagick fonts-dejavu-core; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A display of our own.
. scripts/start-xvfb.sh
start_scratch_display test-terminal-pixels 1400x900x24
shots=${SHOTS:-$work}

hold=30
background='#123456'  # no console colour: the margin around the image
# The 16 console colours, for mapping every pixel to the nearest.
printf 'P3\n16 1\n255\n0 0 0 0 0 128 0 128 0 0 128 128 128 0 0 128 0 128 128 128 0 192 192 192 128 128 128 0 0 255 0 255 0 0 255 255 255 0 0 255 0 255 255 255 0 255 255 255\n' >"$work/palette.ppm"
# What the terminals run: the program, holding the frame at $hold seconds.
run_program="echo \$\$ > '$work/pid'; sleep 1; cd '$PWD' && exec '$program' --mode pixels --mute --hold $hold 2>'$work/errors'"

# The image region: what is not the margin colour, inside the terminal's
# window (1360 x 870 at the top left).
region() {
  import -window root "$1" 2>/dev/null || return 1
  convert "$1" -crop 1360x870+0+0 +repage -shave 1x1 -bordercolor "$background" -border 1 \
    -format '%@' info: 2>/dev/null
}

# check NAME: the terminal started as $terminal shows the held frame, and
# none once the program has ended.
check() {
  local name=$1 now="" scale="" size differing="no image" after
  rm -f "$work/pid"
  # Screenshots until one shows the held frame: a slow terminal (kitty on
  # software OpenGL) may still be drawing frames from before it.
  for _ in $(seq 60); do
    sleep 1
    now=$(region "$work/screen.png" || true)
    case "$now" in
      1280x800*) size=2 ;;
      640x400*) size=1 ;;
      *) continue ;;
    esac
    if [ "$size" != "$scale" ]; then
      scale=$size
      "$program" --png "$hold:$work/expected.png" --scale "$scale" >/dev/null
      cp "$work/expected.png" "$shots/pixels-headless.png" 2>/dev/null || true
    fi
    convert "$work/screen.png" -crop 1360x870+0+0 +repage -shave 1x1 -bordercolor "$background" -border 1 -trim +repage \
      +dither -remap "$work/palette.ppm" "$work/shown.png"
    differing=$(compare -metric AE "$work/shown.png" "$work/expected.png" null: 2>&1 || true)
    [ "$differing" = "0" ] && break
  done
  echo "$name: image region $now"
  cp "$work/screen.png" "$shots/pixels-$name.png" 2>/dev/null || true
  [ -n "$scale" ] || { echo "test-terminal-pixels: $name shows no image of the demo's size (region $now)" >&2
    cat "$work/errors" >&2; exit 1; }
  echo "$name: pixels differing from the headless frame: $differing"
  [ "$differing" = "0" ] || { echo "test-terminal-pixels: $name shows another picture" >&2; exit 1; }

  # A signal ends the program; the screen is given back without the image.
  kill -TERM "$(cat "$work/pid")"  # the terminal holds its window open
  sleep 1
  after=$(region "$work/after.png" || true)
  cp "$work/after.png" "$shots/pixels-$name-after-sigterm.png" 2>/dev/null || true
  echo "$name: after SIGTERM, region $after"
  [[ "$after" != 1280x800* && "$after" != 640x400* ]] ||
    { echo "test-terminal-pixels: the image stayed in $name after the program ended" >&2; exit 1; }
  kill "$terminal" 2>/dev/null || true
  wait "$terminal" 2>/dev/null || true
  terminal=""
}

# xterm as a VT340: sixel. 170 x 58 cells of DejaVu Sans Mono 9: about
# 1360 x 870 pixels, room for scale 2.
xterm -hold -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -xrm 'XTerm*maxGraphicSize: 2000x2000' \
  -bg "$background" -fg white -b 0 -fa 'DejaVu Sans Mono' -fs 9 -geometry 170x58+0+0 \
  -e sh -c "$run_program" &
terminal=$!
check xterm-vt340

# kitty: the kitty graphics protocol, drawn with Mesa's software OpenGL.
LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE --hold \
  -o background="$background" -o foreground=white -o window_padding_width=0 \
  -o remember_window_size=no -o initial_window_width=1360 -o initial_window_height=870 \
  -o font_family='DejaVu Sans Mono' -o font_size=9 -o cursor_blink_interval=0 \
  sh -c "$run_program" >"$work/kitty.log" 2>&1 &
terminal=$!
check kitty

echo "test-terminal-pixels: passed"
