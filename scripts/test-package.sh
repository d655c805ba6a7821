#!/usr/bin/env bash
# The Debian package's checks (scripts/test.sh calls this): builds it
# (scripts/build-deb.sh), then
#   - lintian: no error and no warning;
#   - its menu entry (desktop-file-validate), its metainfo (appstreamcli
#     validate --pedantic) and its manual page (man and groff -ww: no warning);
#   - its program, unpacked and run from a folder of its own, renders the whole
#     demo with the frames of tests/data/headless_trace.sha256.
#
#   scripts/test-package.sh [BUILD_DIR]   (default build: its trace_digests is used)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/build-deb.sh
deb=$(ls build-deb/vorpaline_*.deb | grep -v dbgsym)

lintian --fail-on error,warning "$deb"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp/root"
desktop-file-validate "$tmp/root/usr/share/applications/vorpaline.desktop"
appstreamcli validate --pedantic --no-net "$tmp"/root/usr/share/metainfo/*.metainfo.xml
manual="$tmp/root/usr/share/man/man6/vorpaline.6.gz"
warnings=$( { LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" >/dev/null
              zcat "$manual" | groff -ww -man -Tutf8 -z; } 2>&1)
if [ -n "$warnings" ]; then
  echo "test-package.sh: the manual page warns:" >&2
  echo "$warnings" >&2
  exit 1
fi

mkdir "$tmp/elsewhere"
(cd "$tmp/elsewhere" && "$tmp/root/usr/games/vorpaline" --trace "$tmp/demo.trace") >"$tmp/run.log" 2>&1 ||
  { cat "$tmp/run.log" >&2; exit 1; }
"$build/trace_digests" "$tmp/demo.trace" > "$tmp/digests"
if ! diff tests/data/headless_trace.sha256 "$tmp/digests"; then
  echo "test-package.sh: the package's program renders other frames than tests/data/headless_trace.sha256" >&2
  exit 1
fi
echo "package checks passed: $deb"
