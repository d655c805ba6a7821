#!/usr/bin/env bash
# Cross-builds the Windows program with mingw-w64 and packs it:
#   build-windows-release/vorpaline-windows.zip   vorpaline.exe, data/ and README.txt
#
#   scripts/build-windows.sh [BUILD_DIR]   (default build-windows-release)
#
# Installs the cross compiler first if it is missing (Debian or Ubuntu).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows-release}
scripts/install-deps.sh windows-build
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$(nproc)" --target vorpaline

stage="$dir/package/vorpaline"
rm -rf "$dir/package" "$dir/vorpaline-windows.zip"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/vorpaline.exe" "$dir/vorpaline.exe"
cp -r data "$stage/data"
# Windows text: CR LF line ends.
sed 's/$/\r/' docs/windows-readme.txt > "$stage/README.txt"
(cd "$dir/package" && zip -q -r -X ../vorpaline-windows.zip vorpaline)
unzip -l "$dir/vorpaline-windows.zip"
ls -l "$dir/vorpaline-windows.zip"
