#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once in a normal build
# and once under AddressSanitizer and UndefinedBehaviorSanitizer. Warnings are
# errors here. Then the web build's tests (scripts/test-web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
BUILD_DIR=build scripts/build.sh -DVORPALINE_WERROR=ON
(cd build && ctest --output-on-failure -j"$(nproc)")
# The pixels mode in a real xterm under Xvfb (starts its own display).
scripts/test-terminal-pixels.sh build
BUILD_DIR=build-sanitize scripts/build.sh -DVORPALINE_WERROR=ON -DVORPALINE_SANITIZE=ON
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$(nproc)")
scripts/test-web.sh
