#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once in a normal build
# and once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=build scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)")
BUILD_DIR=build-sanitize scripts/build.sh -DVORPALINE_SANITIZE=ON
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$(nproc)")
