#!/usr/bin/env bash
# Checks the Debian package of the utility: first its contents (programs, menu entry, icons,
# manual pages, dependencies), then, as root, installs it into a clean Debian 12 root and runs
# the programs from there.
#
# Usage: tests/package/install_in_clean_root.sh PACKAGE.deb
# Exit status 0 when the package is right, or when the environment cannot run a part of the
# test (a SKIP line says which and why); 1 when the package is wrong.
#
# The clean root is built once with debootstrap and kept as a tarball under .cache/package-test,
# with apt's lists and downloaded packages beside it, so later runs are fast.
set -euo pipefail

deb="$(realpath "${1:?usage: $0 PACKAGE.deb}")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
cache="${QUILLON_PACKAGE_TEST_CACHE:-$root/.cache/package-test}"
# shellcheck source=debian_mirror.sh
source "$root/tests/package/debian_mirror.sh"
mirror="${QUILLON_DEBIAN_MIRROR:-$(debian_mirror)}"
started=$SECONDS

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
skip() {
  echo "SKIP: $*"
  echo "package test: contents checked, clean-root install skipped ($((SECONDS - started)) s)"
  exit 0
}
pass() { echo "ok ($((SECONDS - started)) s): $*"; }

programs=(quillon quillon-sim quillon-cli)

# --- Contents -------------------------------------------------------------------------------
[ -f "$deb" ] || fail "no package at $deb"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quillon ] || fail "package name is '$(field Package)', not quillon"
version="$(field Version)"
depends="$(field Depends)"
for key in Maintainer Section Description; do
  [ -n "$(field "$key")" ] || fail "the package has no $key"
done
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes, version $version"
echo "depends: $depends"

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"

# The package holding a library; paths under /lib and /usr/lib name the same file (merged /usr).
package_of() {
  local path="$1" candidate
  [ -n "$path" ] || return 1
  for candidate in "$path" "${path#/usr}" "/usr$path" "$(realpath "$path")"; do
    dpkg -S "$candidate" 2>/dev/null | head -n 1 && return 0
  done
  return 1
}

# Every library a program links must come with a dependency on the package that holds it.
depends_names=" $(sed -E 's/ *\([^)]*\)//g; s/,/ /g' <<<"$depends") "
declare -A checked=()
for program in "${programs[@]}"; do
  binary="$unpacked/usr/bin/$program"
  [ -x "$binary" ] || fail "usr/bin/$program is missing"
  for soname in $(objdump -p "$binary" | awk '/NEEDED/ {print $2}'); do
    [ -z "${checked[$soname]:-}" ] || continue
    checked[$soname]=1
    owner="$(package_of "$(ldd "$binary" | awk -v s="$soname" '$1 == s {print $3}')")" ||
      fail "$program needs $soname, which no Debian package on this machine holds"
    owner="${owner%%:*}"
    [[ "$depends_names" == *" $owner "* ]] || fail "$program needs $soname from $owner, not in Depends"
  done
done
for needed in libqt6widgets6 libqt6network6 libsqlite3-0 libpq5; do
  [[ "$depends_names" == *" $needed "* ]] || fail "Depends lacks $needed"
done
pass "programs ${programs[*]} present; every linked library's package is in Depends"

entry="$unpacked/usr/share/applications/quillon.desktop"
[ -f "$entry" ] || fail "no menu entry at usr/share/applications/quillon.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the menu entry"
icon="$(sed -n 's/^Icon=//p' "$entry")"
exec_program="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")"
[ -x "$unpacked/usr/bin/$exec_program" ] || fail "the menu entry starts '$exec_program', not installed"
grep -qx 'Terminal=false' "$entry" || fail "the menu entry does not say Terminal=false"
icons="$unpacked/usr/share/icons/hicolor"
[ -f "$icons/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
for size in 16 32 48 64 128 256; do
  png="$icons/${size}x${size}/apps/$icon.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  file "$png" | grep -q "PNG image data, $size x $size," || fail "$png is not a $size x $size PNG"
done
pass "menu entry valid; icon '$icon' as SVG and six PNG sizes"

for program in "${programs[@]}"; do
  page="$unpacked/usr/share/man/man1/$program.1.gz"
  [ -f "$page" ] || fail "no manual page for $program"
  text="$(zcat "$page")"
  grep -q '^\.TH' <<<"$text" || fail "the manual page of $program is not roff"
  grep -q -- '\\-\\-help' <<<"$text" || fail "the manual page of $program lacks its options"
  ! grep -qF "$root" <<<"$text" || fail "the manual page of $program names the source tree"
done
pass "manual pages for ${programs[*]}"

# The unattended sync: the example list as a conffile, the user service and timer.
[ -f "$unpacked/etc/quillon/loggers.conf" ] || fail "no example list at etc/quillon/loggers.conf"
conffiles="$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles 2>/dev/null || true)"
grep -qx /etc/quillon/loggers.conf <<<"$conffiles" || fail "etc/quillon/loggers.conf is not a conffile"
for unit in quillon-sync.service quillon-sync.timer quillon-monitor.service; do
  [ -f "$unpacked/usr/lib/systemd/user/$unit" ] || fail "no user unit $unit"
done
grep -q '^ExecStart=/usr/bin/quillon-cli sync --config /etc/quillon/loggers.conf$' \
  "$unpacked/usr/lib/systemd/user/quillon-sync.service" || fail "the sync service does not run the list"
pass "sync list as a conffile; quillon-sync service and timer"

# Debian's own checker: any error fails the package; its warnings are shown.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup.sh installs it)"
report="$(lintian --fail-on error --display-level '>=warning' "$deb" 2>&1 |
  { grep -v '^running with root privileges is not recommended!$' || true; })" || {
  echo "$report" >&2
  fail "lintian reports errors in the package"
}
[ -z "$report" ] || echo "$report"
pass "lintian finds no error"

# --- Clean Debian 12 root -------------------------------------------------------------------
[ "$(id -u)" -eq 0 ] || skip "installing into a clean root needs root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"
command -v chroot >/dev/null || skip "chroot is not available"
base="$cache/bookworm-minbase.tar"
mkdir -p "$cache/apt-lists/partial" "$cache/apt-archives/partial"

if [ ! -f "$base" ]; then
  wget -q --spider --timeout=20 --tries=2 "$mirror/dists/bookworm/InRelease" ||
    skip "the Debian mirror $mirror cannot be reached"
  fresh="$cache/debootstrap.$$"
  rm -rf "$fresh"
  echo "building the clean root with debootstrap (first run only)"
  if ! debootstrap --variant=minbase bookworm "$fresh" "$mirror" >"$cache/debootstrap.log" 2>&1; then
    rm -rf --one-file-system "$fresh"
    skip "debootstrap failed here (see $cache/debootstrap.log)"
  fi
  rm -rf "$fresh"/var/cache/apt/archives/*.deb "$fresh"/var/lib/apt/lists/*
  tar -C "$fresh" --numeric-owner -cf "$base.part" . && mv "$base.part" "$base"
  rm -rf --one-file-system "$fresh"
fi

work="$(mktemp -d "$cache/root.XXXXXX")"
mounts=()
cleanup() {
  local m
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    m="${mounts[i]}"
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
  done
  # Never delete through a mount that is still there: it would reach the cache or the host.
  if ! awk -v w="$work" '$2 == w || index($2, w "/") == 1 {found = 1} END {exit !found}' \
    /proc/mounts; then
    rm -rf --one-file-system "$work"
  else
    echo "warning: mounts remain under $work; it was left in place" >&2
  fi
  rm -rf "$unpacked"
}
trap cleanup EXIT
# In memory where the machine allows it: unpacking, installing and removing the root is then
# quick, and cleaning up is one unmount.
if mount -t tmpfs -o size=1536m,mode=755 quillon-test-root "$work" 2>/dev/null; then
  mounts+=("$work")
fi
tar -C "$work" --numeric-owner -xpf "$base"

mount_into() { # mount_into TARGET mount-arguments...
  local target="$work$1"
  shift
  mkdir -p "$target"
  mount "$@" "$target" || return 1
  mounts+=("$target")
}
mount_into /proc -t proc proc || skip "cannot mount /proc in the clean root"
mount_into /var/lib/apt/lists --bind "$cache/apt-lists" || skip "cannot bind-mount apt's lists"
mount_into /var/cache/apt/archives --bind "$cache/apt-archives" || skip "cannot bind-mount apt's cache"
cp -L /etc/resolv.conf "$work/etc/resolv.conf" 2>/dev/null || true
cp "$deb" "$work/tmp/"
in_root() {
  chroot "$work" /usr/bin/env -i HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
    PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"
}
# The root is thrown away afterwards, so dpkg need not wait for every write to reach the disk.
echo 'Dpkg::Options { "--force-unsafe-io"; };' >"$work/etc/apt/apt.conf.d/90quillon-test"

in_root apt-get update -qq >"$work/update.log" 2>&1 ||
  skip "apt-get update fails in the clean root: $(tail -n 2 "$work/update.log")"
in_root apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" \
  >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  fail "apt-get install of the package fails in a clean Debian 12 root"
}
pass "installed into a clean Debian 12 root"

answer="$(in_root quillon --version)" || fail "quillon --version fails in the clean root"
[ "$answer" = "quillon $version" ] || fail "quillon --version says '$answer', the package is $version"
pass "quillon --version: $answer"
for program in "${programs[@]}"; do
  in_root "$program" --help >"$work/help.txt" 2>&1 ||
    fail "$program --help fails in the clean root: $(cat "$work/help.txt")"
  grep -q -- '--help' "$work/help.txt" || fail "$program --help prints no options"
done
pass "--help of ${programs[*]}"
in_root timeout 60 quillon-cli --demo info >"$work/info.txt" 2>&1 ||
  fail "quillon-cli --demo info fails in the clean root: $(cat "$work/info.txt")"
[ -s "$work/info.txt" ] || fail "quillon-cli --demo info prints nothing"
pass "quillon-cli --demo info"
# The windows themselves, linked to the built-in stand-in logger, drawn off screen.
in_root timeout 60 env QT_QPA_PLATFORM=offscreen quillon --demo --screenshot /tmp/window.png \
  >"$work/window.log" 2>&1 || fail "quillon --demo does not start in the clean root: $(tail -n 5 "$work/window.log")"
file "$work/tmp/window.png" | grep -q 'PNG image data' || fail "quillon --demo drew no window"
! grep -q 'not linked' "$work/window.log" || fail "quillon --demo did not link to its stand-in logger"
cp "$work/tmp/window.png" "$cache/last-window.png" # for a look at what the installed program drew
pass "quillon --demo opens its main window and links"

in_root apt-get install -y -qq --no-install-recommends desktop-file-utils >"$work/dfu.log" 2>&1 ||
  skip "desktop-file-utils cannot be installed in the clean root"
in_root desktop-file-validate /usr/share/applications/quillon.desktop ||
  fail "desktop-file-validate rejects the installed menu entry"
pass "installed menu entry passes desktop-file-validate"

in_root apt-get purge -y -qq quillon >"$work/purge.log" 2>&1 || fail "the package cannot be removed"
for program in "${programs[@]}"; do
  [ ! -e "$work/usr/bin/$program" ] || fail "usr/bin/$program is left after removal"
done
pass "removal leaves no program behind"

echo "package test passed ($((SECONDS - started)) s)"
