#!/usr/bin/env bash
# CPU use of the running utility while it polls the built-in stand-in logger (offscreen), as a
# share of one core. Usage: bench/idle_cpu.sh BUILD_DIR [SECONDS]
set -euo pipefail
build="${1:?build dir}"
seconds="${2:-15}"
exe="$build/src/shell/quillon"
ticks_per_second="$(getconf CLK_TCK)"

QT_QPA_PLATFORM=offscreen "$exe" --demo >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT
sleep 4 # start-up and the first link are not idle time

cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
start="$(cpu_ticks)"
sleep "$seconds"
end="$(cpu_ticks)"
awk -v used="$((end - start))" -v hz="$ticks_per_second" -v s="$seconds" 'BEGIN {
  printf "idle CPU while polling: %.2f %% of one core over %d s (goal < 2 %%)\n", 100 * used / hz / s, s }'
