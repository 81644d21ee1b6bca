#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the package need. Idempotent: packages
# already present are not fetched again.
# Usage: scripts/setup.sh [run]   (run: only what building and starting the programs needs)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools
  qcoro-qt6-dev # coroutines over Qt's signals, timers and sockets: the link's waits
  qt6-httpserver-dev # the monitor's /metrics
  libqcustomplot-dev libqcustomplot2.1-qt6
  libgl-dev libxkbcommon-dev
  libsqlite3-dev libpq-dev libsqlite3-0 libpq5 # the archive's engines: building and running
  xvfb xauth fonts-dejavu-core fonts-liberation2
)
if [ "${1:-}" != run ]; then
  packages+=(
    libgtest-dev # the tests (the run command configures without them)
    help2man librsvg2-bin # the manual pages and the icon's sizes for the package
    git googletest x11-apps imagemagick iproute2 clang-format
    poppler-utils # pdftotext and pdftoppm read the PDF report back
    clang libclang-rt-14-dev # fuzzing and the sanitizer build
    locales # localedef sources for the decimal-comma locale tests
    # the package and its test: dpkg-shlibdeps and cpack need file, the test a clean root
    dpkg-dev file desktop-file-utils lintian debootstrap
    postgresql-15 postgresql-client-15 # the archive tests start their own PostgreSQL server
    prometheus-alertmanager # the alarm delivery tests start their own Alertmanager
    prometheus # the monitor's test scrapes /metrics with a real server and checks it (promtool)
    dbus-daemon dbus-session-bus-common # the desktop notification's test starts its own session bus
  )
fi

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
