#!/bin/sh
# update-trace-checksum.sh - refreshes tests/data/headless_trace.sha256: the
# SHA-256 of the frame trace of the whole demo rendered with the shipped data,
# and one per scene over that scene's records, so that a failing check names
# the scenes whose frames changed.
#
# Usage: tools/update-trace-checksum.sh [BUILD_DIR]   (default: build)
#
# The build folder needs the program and trace_digests (built with the tests).
# Run it after a change that alters frames on purpose, and say in the commit
# which frames changed and why; HeadlessFullDemo.ChecksumIsTheCommittedOne
# then passes again.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
for program in vorpaline trace_digests; do
    if [ ! -x "$build/$program" ]; then
        echo "update-trace-checksum.sh: no $build/$program (build the tests first, or name the build folder)" >&2
        exit 2
    fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! "$build/vorpaline" --trace "$scratch/demo.trace" 2> "$scratch/log"; then
    cat "$scratch/log" >&2
    echo "update-trace-checksum.sh: the headless run failed" >&2
    exit 1
fi
"$build/trace_digests" "$scratch/demo.trace" > "$scratch/digests"
mkdir -p tests/data
mv "$scratch/digests" tests/data/headless_trace.sha256
echo "tests/data/headless_trace.sha256: the demo and $(grep -c '  scene ' tests/data/headless_trace.sha256) scenes," \
     "$(wc -c < "$scratch/demo.trace") bytes of trace"
