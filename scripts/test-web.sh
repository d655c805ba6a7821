#!/usr/bin/env bash
# The web build's tests (called by scripts/test.sh):
#   1. the WebAssembly program's whole-demo trace under node has the native
#      build's committed checksum (the "demo" line of tests/data/headless_trace.sha256),
#      and the README gives the site's size as it is;
#   2. the page, served as a viewer would serve it, in headless Chromium
#      driven by playwright-core: the show (tests/web/page_test.js), and the
#      fitting in several windows and every failure to start, with copies of
#      the site that each lack one file (tests/web/fit_and_failures_test.js).
# Installs what is missing: emscripten, chromium, node and npm (Debian), and
# playwright-core from npm into tests/web/node_modules.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh web
BUILD_DIR=build-web scripts/build-web.sh -DVORPALINE_WERROR=ON

echo "== the WebAssembly trace against the native checksum"
scratch=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
node build-web/vorpaline_node.js --trace "$scratch/demo.trace" 2>"$scratch/log" || { cat "$scratch/log" >&2; exit 1; }
got=$(sha256sum "$scratch/demo.trace" | cut -d ' ' -f 1)
want=$(awk '$2 == "demo" { print $1 }' tests/data/headless_trace.sha256)
if [ "$got" != "$want" ]; then
  echo "FAILED: the WebAssembly trace's checksum is $got, the native one $want" >&2
  exit 1
fi
echo "ok     identical: $got ($(wc -c < "$scratch/demo.trace") bytes)"
rm -f "$scratch/demo.trace"

echo "== the README's size of the site"
bytes=$(cat build-web/site/* | wc -c)
total=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }')
status=0
if grep -qF "about $total MB in all" README.md; then
  echo "ok     README.md: about $total MB in all ($bytes bytes)"
else
  echo "FAILED the site is $bytes bytes: README.md should say \"about $total MB in all\"" >&2
  status=1
fi

echo "== the page in headless Chromium"
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The server's root: the site, and copies of it (links) that each lack one
# file or have the page under its name.
site=$PWD/build-web/site
mkdir "$scratch/root"
ln -s "$site" "$scratch/root/site"
for copy in no-data no-wasm no-js wrong-data wrong-wasm; do
  file=vorpaline.${copy#*-}
  mkdir "$scratch/root/$copy"
  for each in "$site"/*; do
    [ "$(basename "$each")" = "$file" ] || ln -s "$each" "$scratch/root/$copy/"
  done
  case $copy in wrong-*) ln -s "$site/index.html" "$scratch/root/$copy/$file" ;; esac
done
python3 -m http.server --bind 127.0.0.1 --directory "$scratch/root" "$port" >"$scratch/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/site/index.html')" 2>/dev/null && break
  sleep 0.1
done
shots=${SHOTS_DIR:-build-web/shots}
node tests/web/page_test.js "http://127.0.0.1:$port/site" "$shots" || status=1
echo "== the page's fitting and its failures to start"
node tests/web/fit_and_failures_test.js "http://127.0.0.1:$port" "$site" "$shots" || status=1
exit $status
