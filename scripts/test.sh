#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once in a normal build
# and once under AddressSanitizer and UndefinedBehaviorSanitizer; then each
# fuzz target for 30 seconds; the Debian package (scripts/test-package.sh);
# the pixels mode in real xterm and kitty, the Windows build's tests under
# wine (scripts/test-windows.sh) and the web build's under node and headless
# Chromium (scripts/test-web.sh).
# Warnings are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
BUILD_DIR=build scripts/build.sh -DVORPALINE_WERROR=ON
(cd build && ctest --output-on-failure -j"$(nproc)" -LE whole_demo_bytes)
# The whole demo's terminal bytes (label whole_demo_bytes): every core busy
# for a few minutes, so not beside the tests that keep time (windows, ptys,
# real terminals).
(cd build && ctest --output-on-failure -j"$(nproc)" -L whole_demo_bytes)
# The Debian package: built, lintian, its menu entry, metainfo and manual page, its program's frames.
scripts/test-package.sh build
# The pixels mode in real xterm (sixel) and kitty windows under Xvfb (starts its own display).
scripts/test-terminal-pixels.sh build
BUILD_DIR=build-sanitize scripts/build.sh -DVORPALINE_WERROR=ON -DVORPALINE_SANITIZE=ON
# (The whole demo's terminal bytes ran above: the same code, hours of CPU under the sanitizers.)
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/../tests/lsan.supp" ctest --output-on-failure -j"$(nproc)" -LE whole_demo_bytes)
FUZZ_JOBS=2 fuzz/run.sh 30
scripts/test-windows.sh
scripts/test-web.sh
