#!/usr/bin/env bash
# The Windows build's tests, run under wine (scripts/test.sh calls this):
# cross-builds the program and its tests with mingw-w64, warnings as errors,
# then runs the unit tests, the start-up failure rows (exact bytes and exit
# codes) and the whole demo's frame trace, whose checksum must be the Linux
# build's; and packs the zip.
#
# Starts what wine needs and stops it again: a wine prefix of its own (made
# once, in the build folder), a wineserver kept running for the whole run
# (without it ctest's many short wine runs crawl), and a PulseAudio null sink
# so that waveOut has a device, both in private places so that nothing else
# on the machine talks to them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
dir=build-windows
mkdir -p "$dir"
export WINEPREFIX="$PWD/$dir/wineprefix" WINEDEBUG=-all
# No Mono or Gecko: the prefix is made faster and nothing asks to install them.
export WINEDLLOVERRIDES="mscoree,mshtml="
export PULSE_RUNTIME_PATH="$PWD/$dir/pulse"

cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORPALINE_WERROR=ON -DVORPALINE_WINEPREFIX="$WINEPREFIX" >/dev/null
cmake --build "$dir" -j"$(nproc)"

pulse=""
stop() {
  wineserver -k 2>/dev/null || true
  if [ -n "$pulse" ]; then kill "$pulse" 2>/dev/null || true; fi
}
trap stop EXIT
mkdir -p "$PULSE_RUNTIME_PATH"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --load=module-null-sink --load=module-native-protocol-unix \
  >"$dir/pulse.log" 2>&1 &
pulse=$!
wineserver -p </dev/null >/dev/null 2>&1 &
wineboot -u </dev/null >/dev/null 2>&1

(cd "$dir" && ctest --output-on-failure -j"$(nproc)")
scripts/build-windows.sh "$dir" >/dev/null
ls -l "$dir/vorpaline-windows.zip"
