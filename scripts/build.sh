#!/usr/bin/env bash
# Builds into build/ (or the folder given as $BUILD_DIR).
#   scripts/build.sh [--target NAME] [CMAKE OPTIONS...]
# Without the tests' packages installed, only the program and tools are built.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build}
target=()
if [ "${1:-}" = --target ]; then
  target=(--target "$2")
  shift 2
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)" "${target[@]}"
