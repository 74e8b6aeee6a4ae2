#!/usr/bin/env bash
# Builds the player (optimised, without sanitizers) as build/bin/Player and
# runs it on a project, Samples/Starter by default. With a display the window
# opens; without one the player runs under Xvfb, takes a screenshot and ends.
#
#   bash scripts/run.sh [project] [player options...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

bash "$root/scripts/setup.sh"

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORAVEL_SANITIZE=OFF \
  -DQUORAVEL_BUILD_TESTS=OFF -DQUORAVEL_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$jobs"

project="$root/Samples/Starter"
if [[ $# -gt 0 && "$1" != -* ]]; then
  project="$1"
  shift
fi
player="$build/bin/Player"

cd "$root"
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$player" "$project" "$@"
fi

name=$(basename "$(cd "$project" 2>/dev/null && pwd || echo "$project")")
mkdir -p build/run
shot="build/run/$name.png"
rm -f "$shot"
status=0
xvfb-run -a -s "-screen 0 1280x720x24" "$player" "$project" \
  --screenshot "$shot" --screenshot-exit --exit-after 10 "$@" || status=$?
if [[ -f "$shot" ]]; then
  echo "run: no display, so the player ran under Xvfb; its screenshot is $root/$shot"
else
  echo "run: no display, so the player ran under Xvfb; it wrote no screenshot (exit code $status)"
fi
exit "$status"
