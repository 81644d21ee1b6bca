#!/usr/bin/env bash
# Sets everything up, builds, runs every test, checks the Debian package in a clean root, runs the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, fuzzes every input surface
# briefly, then runs the benchmarks.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"

export QT_QPA_PLATFORM=offscreen
# Here the archive's PostgreSQL cases must run: a server that cannot start fails them.
export QUILLON_REQUIRE_POSTGRES=1
jobs="$(nproc)"

echo "== build"
# Warnings fail the build here, so none slips in unseen.
# The run command may have configured this tree without the tests.
bash "$root/scripts/build.sh" "$root/build" -DQUILLON_WERROR=ON -DQUILLON_TESTS=ON
echo "== tests"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" --timeout 300

echo "== package, and its install into a clean Debian 12 root"
# Packaged from the tree just built and tested; the clean root is kept between runs.
(cd "$root/build" && rm -f package/quillon_*.deb && cpack --config CPackConfig.cmake >/dev/null)
cache_dir=/var/cache/quillon/package-test
if mkdir -p "$cache_dir" 2>/dev/null; then export QUILLON_PACKAGE_TEST_CACHE="$cache_dir"; fi
bash "$root/scripts/test_package.sh" "$(ls "$root"/build/package/quillon_*.deb)"

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
# File by file here (no batches), so that each file is shown to compile with its own includes.
bash "$root/scripts/build.sh" "$root/build-asan" -DQUILLON_SANITIZE=ON -DQUILLON_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DQUILLON_WERROR=ON -DQUILLON_UNITY=OFF
echo "== tests under the sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" --timeout 600

echo "== fuzzing, briefly (scripts/fuzz.sh runs longer)"
bash "$root/scripts/fuzz.sh" 15

echo "== benchmarks"
for bench in "$root"/build/bench/bench_*; do
  if [ -f "$bench" ] && [ -x "$bench" ]; then "$bench"; fi
done
bash "$root/bench/idle_cpu.sh" "$root/build" 15
