#!/usr/bin/env bash
# Builds the Debian package from the checkout:
#   build-deb/vorpaline_VERSION_ARCH.deb      then: apt install ./build-deb/vorpaline_*.deb
#
# Installs what the build needs first (scripts/install-deps.sh package), then
# runs dpkg-buildpackage -us -uc -b (debian/: debhelper, CMake) on a copy of
# the checkout's files in build-deb/, so that the checkout and its parent
# folder stay as they were.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
out=build-deb
version=$(dpkg-parsechangelog -S Version)
source="$out/source/vorpaline-$version"
rm -rf "$out"
mkdir -p "$source"
# The files git knows of (committed or not, ignored ones left out), as they are now.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$source"
else
  tar --exclude='./build*' --exclude=./.git -cf - . | tar -xf - -C "$source"
fi
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
(cd "$source" && dpkg-buildpackage -us -uc -b -j"$jobs") >"$out/build.log" 2>&1 ||
  { tail -40 "$out/build.log"; echo "build-deb.sh: the package build failed; $out/build.log has it all" >&2; exit 1; }
mv "$out"/source/*.deb "$out/"
rm -rf "$out/source"
ls -l "$out"/*.deb
