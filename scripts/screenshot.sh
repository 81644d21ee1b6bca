#!/usr/bin/env bash
# Starts the utility with the built-in stand-in logger under a virtual X server and saves a
# picture of the main window once it is linked. Usage: scripts/screenshot.sh [FILE.png]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/main-window.png}"
bash "$root/scripts/setup.sh" run
bash "$root/scripts/build.sh" "$root/build" --target quillon
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 1280x1024x24" "$root/build/src/shell/quillon" --demo --screenshot "$out"
