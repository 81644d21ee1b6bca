#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the screenshots need. Idempotent:
# packages already present are not fetched again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools
  libqcustomplot-dev libqcustomplot2.1-qt6
  libgl-dev libxkbcommon-dev
  libgtest-dev googletest
  xvfb xauth x11-apps imagemagick fonts-dejavu-core fonts-liberation2
  iproute2 clang-format ccache
  locales # localedef sources for the decimal-comma locale tests
  clang libclang-rt-14-dev
  dpkg-dev help2man librsvg2-bin desktop-file-utils debootstrap # install, package, package test
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}; run this script as root to install them." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
