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
  "$bench" "$@"
done
