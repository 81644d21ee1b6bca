#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on) and
# runs each for SECONDS (default 180), or until it has run RUNS inputs when that comes first, then
# prints, per target, executions, executions per second, coverage and findings. A target's own
# libFuzzer flags (such as the longest input worth trying) are in fuzz/<target>.options.
# FUZZ_JOBS=N runs N targets at a time. Exits 1 when any target found a crash, a leak or a hang.
# Usage: [FUZZ_JOBS=N] scripts/fuzz.sh [SECONDS [RUNS]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-180}"
runs="${2:--1}"
bash "$root/scripts/setup.sh"

build="$root/build-fuzz"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  # Without these, ccache refuses every file compiled with the shared precompiled header.
  export CCACHE_SLOPPINESS=pch_defines,time_macros
fi
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLON_FUZZ=ON -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target quillon_fuzzers

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"

targets=()
for source in "$root"/fuzz/fuzz_*.cpp; do
  name="$(basename "$source" .cpp)"
  [ -x "$build/fuzz/$name" ] && targets+=("$name")
done

# Runs one target; its output goes to its log, its findings to its own folder.
fuzz_one() {
  local name="$1"
  local seeds="$root/fuzz/corpus/$name" work="$build/corpus/$name"
  local findings="$build/findings/$name" options=()
  mkdir -p "$seeds" "$work" "$findings"
  if [ -f "$root/fuzz/$name.options" ]; then
    read -r -a options <"$root/fuzz/$name.options"
  fi
  # New inputs go to the work corpus; the seeds in the repository stay as they are.
  "$build/fuzz/$name" -max_total_time="$seconds" -runs="$runs" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "${options[@]}" -artifact_prefix="$findings/" "$work" "$seeds" \
    >"$build/findings/$name.log" 2>&1 || true
}

# FUZZ_JOBS targets run at a time (default 1), so that a long run can use every core.
jobs="${FUZZ_JOBS:-1}"
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  fuzz_one "$name" &
done
wait

status=0
printf '%-22s %12s %10s %8s %8s %s\n' target executions exec/s cov ft findings
for name in "${targets[@]}"; do
  findings="$build/findings/$name"
  log="$build/findings/$name.log"
  execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
  rate="$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)"
  ft="$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)"
  found="$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)"
  printf '%-22s %12s %10s %8s %8s %s\n' "$name" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$found"
  if [ "$found" -gt 0 ] || [ -z "$execs" ]; then
    status=1
    echo "  see $log and $findings" >&2
    tail -n 30 "$log" >&2
  fi
done
exit "$status"
