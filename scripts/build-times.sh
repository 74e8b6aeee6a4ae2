#!/usr/bin/env bash
# Prints where the last build's time went, from Ninja's log: the 20 slowest
# compile units and the 20 slowest link steps, and the totals.
#
#   bash scripts/build-times.sh [build folder]   (default build/test)
#   COUNT=40 bash scripts/build-times.sh build/dev
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

build="${1:-$root/build/test}"
log="$build/.ninja_log"
count="${COUNT:-20}"
if [[ ! -f "$log" ]]; then
  echo "build-times: no Ninja log in $build (build there first)" >&2
  exit 1
fi

# Ninja appends one line per finished step, in finishing order, and starts
# its clock at 0 for every run: the last run is what follows the last drop of
# the end time.
steps=$(awk -F '\t' '
  /^#/ { next }
  {
    if (n > 0 && $2 + 0 < last) n = 0
    last = $2 + 0
    n++; start[n] = $1; end[n] = $2; out[n] = $4
  }
  END {
    for (i = 1; i <= n; i++) printf "%d\t%d\t%d\t%s\n", end[i] - start[i], start[i], end[i], out[i]
  }' "$log")

if [[ -z "$steps" ]]; then
  echo "build-times: the last build in $build ran no step"
  exit 0
fi

compiles=$(grep -E $'\t[^\t]*\\.(o|gch)$' <<<"$steps" || true)
links=$(grep -E $'\t([^\t]*/)?(lib[^/\t]*\\.so|bin/[^/.\t]+)$' <<<"$steps" || true)

seconds() { awk '{ printf "%8.1f s  %s\n", $1 / 1000, $4 }'; }

echo "== $count slowest compile units"
sort -t $'\t' -k1,1nr <<<"$compiles" | sed -n "1,${count}p" | seconds
echo "== $count slowest link steps"
if [[ -n "$links" ]]; then
  sort -t $'\t' -k1,1nr <<<"$links" | sed -n "1,${count}p" | seconds
fi
awk -F '\t' -v compiles="$(wc -l <<<"$compiles")" '
  { total += $1; if ($3 > wall) wall = $3 }
  END {
    printf "== %d steps (%d compile units): %.1f s of step time, %.1f s from first start to last end\n",
           NR, compiles, total / 1000, wall / 1000
  }' <<<"$steps"
