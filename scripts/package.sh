#!/usr/bin/env bash
# Builds the Debian package of the utility from a release tree and prints its path.
# Usage: scripts/package.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-release}"
bash "$root/scripts/setup.sh" >&2

# Tests and benchmarks are not shipped, so the release tree leaves them out.
bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF \
  -DQUILLON_BENCH=OFF >&2
rm -f "$build"/package/quillon_*.deb
(cd "$build" && cpack --config CPackConfig.cmake) >&2
deb="$(ls "$build"/package/quillon_*.deb)"
echo "$deb"
