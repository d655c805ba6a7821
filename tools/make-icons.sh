#!/bin/sh
# make-icons.sh - remakes the program's icons, desktop/icons/vorpaline-SIZE.png
# (48, 64, 128 and 256 pixels square, for the hicolor theme), from the title
# frame as the program's headless rendering draws it.
#
# Usage: tools/make-icons.sh [BUILD_DIR]   (default: build), from the
# repository root, after building the program.
# Needs: imagemagick (convert).
#
# The frame 10 s in shows the title in colour; the icon is its first letter,
# the 128 x 128 pixels from (0, 100): 256 doubles each pixel, 128 keeps them,
# 64 and 48 average them.
set -eu
build=${1:-build}
FRAME_SECONDS=10
CROP=128x128+0+100

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/vorpaline" --data data --png "$FRAME_SECONDS:$tmp/title.png" >/dev/null
convert "$tmp/title.png" -crop "$CROP" +repage "$tmp/letter.png"
mkdir -p desktop/icons
convert "$tmp/letter.png" -filter Point -resize 256x256 -strip desktop/icons/vorpaline-256.png
convert "$tmp/letter.png" -strip desktop/icons/vorpaline-128.png
for size in 64 48; do
    convert "$tmp/letter.png" -filter Box -resize "${size}x$size" -strip "desktop/icons/vorpaline-$size.png"
done
