#!/usr/bin/env bash
# Runs a test program on an X server of its own. Tests that open windows run
# in parallel, and on one shared server each one's windows would send the
# others focus, pointer and exposure events. Without Xvfb the program runs on
# whatever display is set.
#
#   own-display.sh program [arguments...]
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  exec "$@"
fi

folder=$(mktemp -d "${TMPDIR:-/tmp}/quoravel-display.XXXXXX")
# -displayfd makes the server pick a free display itself and write its number,
# so parallel starts cannot collide on one.
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$folder/number" >"$folder/log" 2>&1 &
server=$!
cleanup() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$folder"
}
trap cleanup EXIT

for _ in $(seq 500); do
  [[ -s "$folder/number" ]] && break
  if ! kill -0 "$server" 2>/dev/null; then
    cat "$folder/log" >&2
    echo "own-display: Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.01
done
if [[ ! -s "$folder/number" ]]; then
  echo "own-display: Xvfb gave no display number" >&2
  exit 1
fi

DISPLAY=":$(head -n 1 "$folder/number")" "$@"
