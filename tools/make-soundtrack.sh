#!/bin/sh
# Renders the demo's soundtrack with our own synthesizer and encodes it to
# data/Ombrelune.mp3 (CBR 192 kbit/s with the LAME Info tag, so decoders know
# the exact length and start at the first real sample).
# Usage: tools/make-soundtrack.sh [--report]   (run from anywhere)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-soundtrack"
if [ ! -x "$build/soundtrack" ] || [ -n "$(find "$root/tools/soundtrack" -newer "$build/soundtrack" -type f)" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j2 --target soundtrack >/dev/null
fi
command -v lame >/dev/null || { echo "lame is not installed (Debian package lame)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/soundtrack" "$tmp/Ombrelune.wav" "$@"
# lame must write to a file: only then does it go back and write the Info tag.
lame --quiet --noreplaygain -b 192 --resample 44.1 "$tmp/Ombrelune.wav" "$tmp/Ombrelune.mp3"
mkdir -p "$root/data"
mv "$tmp/Ombrelune.mp3" "$root/data/Ombrelune.mp3"
wav_frames=$(( ($(wc -c < "$tmp/Ombrelune.wav") - 44) / 4 ))
echo "wrote $root/data/Ombrelune.mp3 ($wav_frames frames)"
