#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs every one,
# seeded with its folder's Corpus/. The targets run side by side, one per core,
# and by default share one budget of 180 s of wall time (at least 5 s each);
# --seconds N gives each N seconds instead, for a longer soak. Other arguments
# go to every fuzzer. Fails when a fuzzer finds a crash; the input that caused
# it is left in build/fuzz/artifacts/.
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
slots=$jobs
if [[ -z "$seconds" ]]; then
  # Targets run in rounds of one per core; the budget is split between the
  # rounds, less the second a fuzzer takes to start and load its corpus.
  rounds=$(((${#targets[@]} + slots - 1) / slots))
  seconds=$((budget / rounds - 1))
  ((seconds >= 5)) || seconds=5
fi

mkdir -p "$build/artifacts"
run_one() {
  local fuzzer="$1" seeds="$2"
  # New inputs go to the working corpus in the build folder, never into the
  # checked-in seeds.
  local work="$build/corpus/$fuzzer" log="$build/$fuzzer.log"
  mkdir -p "$work"
  # libFuzzer's progress goes to a log; only its closing lines are shown,
  # or the whole tail when it found something.
  # An input may take a minute: the targets build unoptimized (the limit was
  # 10 s at -O1), and a font whose glyph box holds 59 million pixels
  # (765 x 76830) took 28 s to draw.
  if "$build/bin/$fuzzer" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/$fuzzer-" "${extra[@]}" "$work" "$seeds" >"$log" 2>&1; then
    echo "== $fuzzer (${seconds} s)"$'\n'"$(tail -n 2 "$log")"
  else
    echo "== $fuzzer (${seconds} s)"$'\n'"$(tail -n 60 "$log")"
    echo "fuzz: $fuzzer failed; its input is in $build/artifacts/" >&2
    return 1
  fi
}

failed=0
running=0
for line in "${targets[@]}"; do
  if ((running >= slots)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_one "${line%% *}" "${line#* }" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
