#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once in a normal build
# and once under AddressSanitizer and UndefinedBehaviorSanitizer; then each
# fuzz target for 30 seconds, the web build's tests (scripts/test-web.sh) and
# the Windows build's under wine (scripts/test-windows.sh). Warnings are
# errors here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
BUILD_DIR=build scripts/build.sh -DVORPALINE_WERROR=ON
(cd build && ctest --output-on-failure -j"$(nproc)")
BUILD_DIR=build-sanitize scripts/build.sh -DVORPALINE_WERROR=ON -DVORPALINE_SANITIZE=ON
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$(nproc)")
FUZZ_JOBS=2 fuzz/run.sh 30
scripts/test-web.sh
scripts/test-windows.sh
