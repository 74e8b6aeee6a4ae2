#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs every one,
# seeded with its folder's Corpus/. By default the targets share one budget
# of 180 s (at least 10 s each); --seconds N gives each N seconds instead, for a
# longer soak. Other arguments go to every fuzzer (e.g. -jobs=2). Fails when a
# fuzzer finds a crash; the input that caused it is left in build/fuzz/artifacts/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

budget=180
seconds=
extra=()
while (($#)); do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --seconds=*) seconds="${1#--seconds=}"; shift ;;
    *) extra+=("$1"); shift ;;
  esac
done

bash "$root/scripts/setup.sh"

build="$root/build/fuzz"
cmake -S "$root/Tests/Fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

mapfile -t targets < "$build/fuzzers.txt"
if ((${#targets[@]} == 0)); then
  echo "fuzz: no targets"
  exit 0
fi
if [[ -z "$seconds" ]]; then
  seconds=$((budget / ${#targets[@]}))
  ((seconds >= 10)) || seconds=10
fi

mkdir -p "$build/artifacts"
for line in "${targets[@]}"; do
  fuzzer="${line%% *}"
  seeds="${line#* }"
  # New inputs go to the working corpus in the build folder, never into the
  # checked-in seeds.
  work="$build/corpus/$fuzzer"
  mkdir -p "$work"
  echo "== $fuzzer (${seconds} s)"
  # libFuzzer's progress goes to a log; only its closing lines are shown,
  # or the whole tail when it found something.
  log="$build/$fuzzer.log"
  if "$build/bin/$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/$fuzzer-" "${extra[@]}" "$work" "$seeds" >"$log" 2>&1; then
    tail -n 2 "$log"
  else
    tail -n 60 "$log"
    echo "fuzz: $fuzzer failed; its input is in $build/artifacts/" >&2
    exit 1
  fi
done
