#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for a
# while, seeded with the corpus in Tests/Fuzz/Corpus. Extra arguments go to
# every fuzzer (e.g. -max_total_time=300). Fails when a fuzzer finds a crash;
# the input that caused it is left in build/fuzz/artifacts/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

bash "$root/scripts/setup.sh"

build="$root/build/fuzz"
cmake -S "$root/Tests/Fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# name of the fuzzer -> folder of its seed corpus
declare -A corpora=(
  [XmlParserFuzz]=Xml
  [PakFuzz]=Pak
)

mkdir -p "$build/artifacts"
for fuzzer in "${!corpora[@]}"; do
  seeds="$root/Tests/Fuzz/Corpus/${corpora[$fuzzer]}"
  # New inputs go to the working corpus in the build folder, never into the
  # checked-in seeds.
  work="$build/corpus/${corpora[$fuzzer]}"
  mkdir -p "$work"
  echo "== $fuzzer"
  # libFuzzer's progress goes to a log; only its closing lines are shown,
  # or the whole tail when it found something.
  log="$build/$fuzzer.log"
  if "$build/bin/$fuzzer" -max_total_time=30 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/$fuzzer-" "$@" "$work" "$seeds" >"$log" 2>&1; then
    tail -n 2 "$log"
  else
    tail -n 60 "$log"
    echo "fuzz: $fuzzer failed; its input is in $build/artifacts/" >&2
    exit 1
  fi
done
