#!/usr/bin/env bash
# Installs what is missing, builds the demo and plays it in this terminal.
# Options are passed on to the program (see build/vorpaline --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh play
scripts/build.sh --target vorpaline
exec build/vorpaline "$@"
