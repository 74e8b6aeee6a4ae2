#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; extra arguments go to each benchmark.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

bash "$root/scripts/setup.sh"

build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUORAVEL_BUILD_TESTS=OFF -DQUORAVEL_BUILD_BENCHMARKS=ON
cmake --build "$build" -j "$jobs"

for bench in "$build"/bin/*Benchmark*; do
  [[ -x "$bench" ]] || continue
  echo "== $(basename "$bench")"
  # Some open a window (the present benchmark): without a display they get a server of their own.
  if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1280x720x24" "$bench" "$@"
  else
    "$bench" "$@"
  fi
done
