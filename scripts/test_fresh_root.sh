#!/usr/bin/env bash
# Runs the README's test command (or, with --run-command, its run command) as root inside a
# pristine Debian 12 root, on a copy of the committed checkout, the way a fresh machine would.
# Exit status: that of the command inside, or 1 when the root could not be made.
#
# Usage: scripts/test_fresh_root.sh [--run-command] [--cache DIR | --no-cache]
#   --run-command  run scripts/run.sh instead (with --demo --screenshot, so that it ends once the
#                  main window is up and linked) and print the time it took to get there
#   --cache DIR    keep the debootstrapped base as a tarball in DIR between runs (default
#                  /var/cache/quillon/fresh-root); each run still unpacks its own copy of it
#   --no-cache     debootstrap a new base for this run and keep nothing
# QUILLON_DEBIAN_MIRROR overrides the mirror read from the machine's apt sources.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cache=/var/cache/quillon/fresh-root
use_cache=1
mode="test"
while [ $# -gt 0 ]; do
  case "$1" in
  --run-command) mode=run ;;
  --cache) cache="$(realpath -m "${2:?--cache needs a folder}")" && shift ;;
  --no-cache) use_cache=0 ;;
  *)
    sed -n '7,13s/^# \{0,1\}//p' "$0" >&2
    exit 2
    ;;
  esac
  shift
done

fail() {
  echo "test_fresh_root: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot, mounts)"
for tool in debootstrap unshare chroot git; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (apt-get install debootstrap git)"
done
# shellcheck source=../tests/package/debian_mirror.sh
source "$root/tests/package/debian_mirror.sh"
mirror="${QUILLON_DEBIAN_MIRROR:-$(debian_mirror)}"

commit="$(git -C "$root" rev-parse HEAD)"
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "note: uncommitted changes are not in the copy; it is commit $commit"
fi

mkdir -p "$cache"
work="$(mktemp -d "$cache/run.XXXXXX")"
inner_pid=
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  # The mounts live in the command's own mount namespace and its processes in their own PID
  # namespace: ending its first process ends them all and drops every mount with them. unshare
  # ignores SIGTERM while it waits for its child, so it gets SIGKILL (its child follows).
  if [ -n "$inner_pid" ] && kill -0 "$inner_pid" 2>/dev/null; then
    kill -KILL "$inner_pid" 2>/dev/null || true
    wait "$inner_pid" 2>/dev/null || true
  fi
  # Never delete through a mount that is still there: it would reach the host's /dev or /proc.
  if awk -v w="$work" '$2 == w || index($2, w "/") == 1 {found = 1} END {exit !found}' \
    /proc/mounts; then
    echo "warning: mounts remain under $work; it was left in place" >&2
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

started=$SECONDS
base="$cache/bookworm-minbase.tar"
target="$work/root"
if [ "$use_cache" = 1 ] && [ -f "$base" ]; then
  mkdir "$target"
  tar -C "$target" --numeric-owner -xpf "$base"
  echo "base unpacked from $base ($((SECONDS - started)) s)"
else
  echo "debootstrap --variant=minbase bookworm from $mirror"
  # In a mount namespace of its own, so that the mounts it makes cannot outlive it.
  unshare --mount --propagation private debootstrap --variant=minbase bookworm "$target" \
    "$mirror" >"$work/debootstrap.log" 2>&1 ||
    fail "debootstrap failed: $(tail -n 3 "$work/debootstrap.log")"
  # A fresh machine has not fetched anything yet.
  rm -rf "$target"/var/cache/apt/archives/*.deb "$target"/var/lib/apt/lists/*
  if [ "$use_cache" = 1 ]; then
    tar -C "$target" --numeric-owner -cf "$base.$$.part" . && mv "$base.$$.part" "$base"
  fi
  echo "base made with debootstrap ($((SECONDS - started)) s)"
fi

cp -L /etc/resolv.conf "$target/etc/resolv.conf"
grep -qs localhost "$target/etc/hosts" || printf '127.0.0.1\tlocalhost\n::1\tlocalhost\n' \
  >>"$target/etc/hosts"
checkout=/root/quillon
mkdir -p "$target$checkout"
git -C "$root" archive --format=tar "$commit" | tar -C "$target$checkout" -xf -
echo "checkout $commit copied to $checkout"

if [ "$mode" = run ]; then
  # run.sh passes its arguments on: --screenshot makes the program quit once its main window is
  # shown and linked, so the time printed is the time to the first window.
  command="cd $checkout && TIMEFORMAT='first window up: %R s wall, %U s user, %S s sys' &&
    time bash scripts/run.sh --demo --screenshot /tmp/first-window.png"
else
  command="cd $checkout && TIMEFORMAT='test command: %R s wall, %U s user, %S s sys' &&
    time bash scripts/test.sh"
fi

# Inside a private mount namespace: /proc for this PID namespace, /sys, /dev with a /dev/shm of
# its own (PostgreSQL's shared memory), then the command as root in the clean root.
inner() {
  set -euo pipefail
  local t="$1" command="$2"
  mount -t proc proc "$t/proc"
  mount -t sysfs sysfs "$t/sys"
  mount --rbind /dev "$t/dev"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$t/dev/shm"
  exec chroot "$t" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "$command"
}

# Each line with the seconds since the start, and a line every 30 s while nothing is printed.
stamp() {
  local line status
  while true; do
    status=0
    IFS= read -r -t 30 line || status=$?
    if [ "$status" -eq 0 ]; then
      printf '[%4d s] %s\n' $((SECONDS - started)) "$line"
    elif [ "$status" -gt 128 ]; then
      printf '[%4d s] ...\n' $((SECONDS - started))
    else
      [ -z "$line" ] || printf '[%4d s] %s\n' $((SECONDS - started)) "$line"
      return 0
    fi
  done
}

mkfifo "$work/output"
stamp <"$work/output" &
stamp_pid=$!
# --kill-child: should unshare end, whatever the way, everything inside ends with it.
unshare --mount --propagation private --pid --fork --kill-child \
  bash -c "$(declare -f inner); inner \"\$@\"" inner "$target" "$command" >"$work/output" 2>&1 &
inner_pid=$!
status=0
wait "$inner_pid" || status=$?
inner_pid=
wait "$stamp_pid" || true
echo "fresh root: exit status $status after $((SECONDS - started)) s (commit $commit)"
exit "$status"
