#!/usr/bin/env bash
# Sets the machine up, builds everything with sanitizers and runs every test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

bash "$root/scripts/setup.sh"

build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORAVEL_LINE_TABLES_ONLY=ON \
  -DQUORAVEL_SANITIZE=ON -DQUORAVEL_BUILD_TESTS=ON -DQUORAVEL_BUILD_BENCHMARKS=ON
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Fuzz the parsers of outside input briefly before the tests, so that CTest's
# summary is the last thing printed.
bash "$root/scripts/fuzz.sh"

ctest_cmd=(ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300)
if [[ -z "${DISPLAY:-}" ]]; then
  xvfb-run -a -s "-screen 0 1280x720x24" "${ctest_cmd[@]}"
else
  "${ctest_cmd[@]}"
fi
