#!/usr/bin/env bash
# Checks that the package test finds the machine's Debian mirror in apt's sources, in both of
# apt's formats, and falls back to deb.debian.org when none offers bookworm.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=debian_mirror.sh
source "$here/debian_mirror.sh"

apt="$(mktemp -d)"
trap 'rm -rf "$apt"' EXIT
failures=0

# check NAME EXPECTED FILE=CONTENT...: writes the files under a fresh apt directory, then
# compares what debian_mirror prints with EXPECTED.
check() {
  local name="$1" expected="$2" entry got
  shift 2
  rm -rf "${apt:?}"/*
  mkdir -p "$apt/sources.list.d"
  for entry in "$@"; do printf '%s\n' "${entry#*=}" >"$apt/${entry%%=*}"; done
  got="$(debian_mirror "$apt")"
  if [ "$got" = "$expected" ]; then
    echo "ok: $name"
  else
    echo "FAIL: $name: got '$got', expected '$expected'" >&2
    failures=$((failures + 1))
  fi
}

check "no sources at all" http://deb.debian.org/debian
check "one-line list: options, comments, security first, source-only lines skipped" \
  http://ftp.de.debian.org/debian \
  "sources.list=# deb http://commented.example/debian bookworm main
deb http://security.debian.org/debian-security bookworm-security main
deb-src http://src.example/debian bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://ftp.de.debian.org/debian/ bookworm main # local"
check "a list under sources.list.d" https://mirror.example.org/debian \
  "sources.list.d/mirror.list=deb https://mirror.example.org/debian bookworm main contrib"
check "deb822: disabled and source-only stanzas skipped, several URIs and suites" \
  http://second.example/debian \
  "sources.list.d/debian.sources=Types: deb
URIs: http://off.example/debian
Suites: bookworm
Enabled: no

# a comment between stanzas
Types: deb-src
URIs: http://src.example/debian
Suites: bookworm

Types: deb deb-src
URIs: cdrom:/media/cd/ http://second.example/debian/
Suites: bookworm-updates bookworm
Components: main"
check "deb822: field names in any case, values continued on the next line" \
  http://continued.example/debian \
  "sources.list.d/debian.sources=types: deb
uris:
 http://continued.example/debian
suites: bookworm-updates
 bookworm"
check "no source offers bookworm: the fallback" http://deb.debian.org/debian \
  "sources.list=deb http://archive.ubuntu.com/ubuntu jammy main" \
  "sources.list.d/other.sources=Types: deb
URIs: http://other.example/debian
Suites: trixie"
check "files apt itself ignores are ignored" http://deb.debian.org/debian \
  "sources.list.d/old.sources.disabled=Types: deb
URIs: http://disabled.example/debian
Suites: bookworm" \
  "sources.list.d/old.list.save=deb http://saved.example/debian bookworm main"

[ "$failures" -eq 0 ] || exit 1
