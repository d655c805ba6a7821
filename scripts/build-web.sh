#!/usr/bin/env bash
# Builds the demo for the web with Emscripten into build-web/ (or $BUILD_DIR):
#   build-web/site/            the page: serve it with any static web server,
#                              e.g. python3 -m http.server -d build-web/site 8000
#   build-web/vorpaline_node.js  the program for node (headless runs)
# Needs Debian's emscripten (scripts/install-deps.sh web installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build-web}
# The linker runs JavaScript tools that need Debian's node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$dir" -j2
