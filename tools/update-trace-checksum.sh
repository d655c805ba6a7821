#!/bin/sh
# update-trace-checksum.sh - refreshes tests/data/headless_trace.sha256, the
# SHA-256 of the frame trace of the whole demo rendered with the shipped data.
#
# Usage: tools/update-trace-checksum.sh [PROGRAM]   (default: build/vorpaline)
#
# Run it after a change that alters frames on purpose, and say in the commit
# which frames changed and why; the test headlessFullDemo.ChecksumIsTheCommittedOne
# then passes again.
set -eu
cd "$(dirname "$0")/.."
program=${1:-build/vorpaline}
case "$program" in /*) ;; *) program="$PWD/$program" ;; esac
if [ ! -x "$program" ]; then
    echo "update-trace-checksum.sh: no program at $program (build it first, or name it)" >&2
    exit 2
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! "$program" --trace "$scratch/demo.trace" 2> "$scratch/log"; then
    cat "$scratch/log" >&2
    echo "update-trace-checksum.sh: the headless run failed" >&2
    exit 1
fi
sum=$(sha256sum "$scratch/demo.trace" | cut -d ' ' -f 1)
mkdir -p tests/data
echo "$sum" > tests/data/headless_trace.sha256
echo "tests/data/headless_trace.sha256: $sum ($(wc -c < "$scratch/demo.trace") bytes of trace)"
