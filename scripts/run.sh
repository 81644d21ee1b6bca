#!/usr/bin/env bash
# Sets up, builds the programs and starts the utility. Without arguments it starts with the
# built-in stand-in logger (--demo); with arguments (for example --device 192.168.77.1) they are
# passed on.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" run
# Only the utility, configured without the tests: quillon-cli, quillon-sim, the tests and the
# benchmarks wait for the test command (or scripts/build.sh build), which reuse this tree.
bash "$root/scripts/build.sh" "$root/build" -DQUILLON_TESTS=OFF --target quillon

args=("$@")
[ ${#args[@]} -gt 0 ] || args=(--demo)

exe="$root/build/src/shell/quillon"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under a virtual X server (Xvfb); nothing will be visible."
  echo "Use scripts/screenshot.sh to see the window as a picture."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$exe" "${args[@]}"
fi
exec "$exe" "${args[@]}"
