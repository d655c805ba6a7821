#!/bin/sh
# Renders the demo's soundtrack with our own synthesizer and encodes it to
# data/Ombrelune.mp3 (VBR -V 2 with the LAME/Xing tag, so decoders know
# the exact length and start at the first real sample).
# Usage: tools/make-soundtrack.sh [--report]   (run from anywhere)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-soundtrack"
# Configure once; the build itself is incremental and does nothing when up to date.
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target soundtrack >/dev/null
command -v lame >/dev/null || { echo "lame is not installed (Debian package lame)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/soundtrack" "$tmp/Ombrelune.wav" "$@"
# lame must write to a file: only then does it go back and write the Info tag.
lame --quiet --noreplaygain -V 2 --resample 44.1 "$tmp/Ombrelune.wav" "$tmp/Ombrelune.mp3"
mkdir -p "$root/data"
mv "$tmp/Ombrelune.mp3" "$root/data/Ombrelune.mp3"
wav_frames=$(( ($(wc -c < "$tmp/Ombrelune.wav") - 44) / 4 ))
echo "wrote $root/data/Ombrelune.mp3 ($wav_frames frames rendered)"
# Check with ffmpeg, when present, that the file decodes to exactly the
# rendered length, and show its loudness and true peak.
if command -v ffmpeg >/dev/null; then
    mp3_frames=$(( $(ffmpeg -v error -i "$root/data/Ombrelune.mp3" -f s16le -ac 2 - | wc -c) / 4 ))
    echo "decoded: $mp3_frames frames"
    [ "$mp3_frames" -eq "$wav_frames" ] || { echo "decoded length differs from the render" >&2; exit 1; }
    ffmpeg -hide_banner -nostats -i "$root/data/Ombrelune.mp3" -af ebur128=peak=true \
        -f null - 2>&1 | grep -E '^ +(I|LRA|Peak):'
fi
