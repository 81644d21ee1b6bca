#!/usr/bin/env bash
# Configures and builds one build tree: every target, or only those named after --target.
# Usage: scripts/build.sh BUILD_DIR [cmake options...] [--target NAME...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true

options=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = --target ]; then
    shift
    targets=("$@")
    break
  fi
  options+=("$1")
  shift
done

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths relative to the checkout, so that another clone of the same code hits the cache.
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  # Without these, ccache refuses every file compiled with the shared precompiled header.
  export CCACHE_SLOPPINESS=pch_defines,time_macros
fi

# Options given later on the command line win, so a caller may choose another build type.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    "${options[@]}"
else
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" ${targets[@]+--target "${targets[@]}"}
