#!/usr/bin/env bash
# Installs what the demo needs, on Debian or Ubuntu; only what is missing.
#
#   scripts/install-deps.sh play   building and playing the demo
#   scripts/install-deps.sh test   also everything the tests and benchmarks use,
#                                  so that no test is skipped on a fresh machine
#                                  (the Windows build's too: mingw-w64, wine)
#   scripts/install-deps.sh web    the web build and its tests: emscripten,
#                                  chromium, node and npm (scripts/test-web.sh)
#   scripts/install-deps.sh windows-build
#                                  cross-building the Windows program and its zip
#   scripts/install-deps.sh package
#                                  building the Debian package (scripts/build-deb.sh)
#
# Run as root or with sudo available.
set -euo pipefail
what=${1:-test}
windows_build=(cmake make g++-mingw-w64-x86-64-posix libz-mingw-w64-dev zip)
packages=(g++ cmake make pkg-config libmpg123-dev libsdl2-dev zlib1g-dev)
# dpkg-buildpackage with debhelper (debian/); the package's checks: lintian,
# desktop-file-validate, appstreamcli and groff for the manual page.
package_build=(debhelper dpkg-dev)
package_checks=(lintian desktop-file-utils appstream groff-base)
if [ "$what" = windows-build ]; then
  packages=("${windows_build[@]}")
elif [ "$what" = package ]; then
  packages+=("${package_build[@]}")
elif [ "$what" = web ]; then
  packages=(cmake make python3 emscripten chromium)
  # node and npm may come from elsewhere (NodeSource's nodejs bundles npm).
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
elif [ "$what" = test ]; then
  packages+=(libgtest-dev libbenchmark-dev nettle-dev ffmpeg xplanet-images imagemagick libpulse0 clang libclang-rt-14-dev
    xvfb xauth xdotool x11-apps x11-utils libx11-dev openbox
    libvterm-dev xterm kitty fonts-dejavu-core)
  packages+=("${package_build[@]}" "${package_checks[@]}")
  # The Windows build's tests run under wine; Media Foundation there decodes
  # MP3 through GStreamer; waveOut plays into a PulseAudio null sink.
  packages+=("${windows_build[@]}" wine wine64 gstreamer1.0-plugins-base gstreamer1.0-plugins-good pulseaudio)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
