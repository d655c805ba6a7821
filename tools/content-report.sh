#!/bin/sh
# content-report.sh - renders the whole demo headless into a frame trace and
# reports, per scene, its near-black frames and mean brightness, and, from the
# soundtrack, the level before the end scene's cue and each section's loudness.
#
# Usage: tools/content-report.sh [BUILD_DIR]   (default: build), after building
# the targets vorpaline and content_report.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
for program in vorpaline content_report; do
    if [ ! -x "$build/$program" ]; then
        echo "content-report.sh: no $build/$program (build it first)" >&2
        exit 2
    fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! "$build/vorpaline" --trace "$scratch/demo.trace" > "$scratch/log" 2>&1; then
    cat "$scratch/log" >&2
    echo "content-report.sh: the headless run failed" >&2
    exit 1
fi
"$build/content_report" --trace "$scratch/demo.trace" --sound data/Ombrelune.mp3
