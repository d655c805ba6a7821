#!/usr/bin/env bash
# Installs what building and testing the demo needs, on Debian or Ubuntu.
# Only what is missing is installed; run as root or with sudo available.
set -euo pipefail
packages=(g++ cmake make pkg-config libmpg123-dev libsdl2-dev libgtest-dev libbenchmark-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
