#!/bin/sh
# Draws docs/soundtrack-spectrogram.png: the spectrogram of data/Ombrelune.mp3
# as decoded, with a numbered vertical line at each of the demo's 21 cues.
# The cues come from the soundtrack tool (soundtrack --cues), which takes them
# from the demo's cue table; it is built in build-soundtrack/ as by
# tools/make-soundtrack.sh. Needs ffmpeg, sox, ImageMagick's convert and the
# DejaVu fonts (Debian packages ffmpeg, sox, imagemagick, fonts-dejavu-core).
# Usage: tools/soundtrack/spectrogram.sh
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-soundtrack"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target soundtrack >/dev/null
cues=$("$build/soundtrack" --cues)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
width=3000
ffmpeg -v error -i "$root/data/Ombrelune.mp3" -ac 1 "$tmp/mono.wav"
frames=$(( ($(wc -c < "$tmp/mono.wav") - 44) / 2 ))
# -r: no axes or margins, so pixel x covers samples [x, x+1) * frames / width
sox "$tmp/mono.wav" -n spectrogram -r -x $width -y 513 -z 90 -o "$tmp/raw.png"
draw=""
i=0
for c in $cues; do
    x=$(( c * width / frames ))
    draw="$draw -draw \"line $x,24 $x,536\" -draw \"text $((x + 3)),18 '$i'\""
    i=$((i + 1))
done
# 24 rows above for the cue numbers, 24 below for the legend
eval convert "$tmp/raw.png" -background black -gravity north -splice 0x24 -gravity south -splice 0x24 \
    -gravity northwest -font DejaVu-Sans -fill none -stroke white -strokewidth 1 $draw \
    -stroke none -fill white -font DejaVu-Sans -pointsize 14 \
    -draw "\"text 4,$((513 + 24 + 19)) 'Ombrelune: 0-22.05 kHz (bottom to top), $frames samples; lines = cues 0-$((i - 1))'\"" \
    -strip -define png:exclude-chunks=date,time "PNG8:$root/docs/soundtrack-spectrogram.png"
