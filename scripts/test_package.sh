#!/usr/bin/env bash
# Builds the Debian package and tests it: contents, then an install into a clean Debian 12 root
# (as root; skipped with a SKIP line where the machine cannot make one).
# Usage: scripts/test_package.sh [PACKAGE.deb]   (without an argument the package is built first)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
deb="${1:-}"
if [ -z "$deb" ]; then
  echo "== package"
  deb="$(bash "$root/scripts/package.sh")"
fi
echo "== package test: $deb"
bash "$root/tests/package/install_in_clean_root.sh" "$deb"
