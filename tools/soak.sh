#!/usr/bin/env bash
# Soak run (not in CI): the visualiser for an hour under Xvfb with the embedded track, a dropped
# file every 3 minutes (good and bad in turn) and a key every 30 s; resident memory every 10 s,
# frame times from every buffer swap. Prints the memory slope after warm-up and the frame-time
# median, 99th percentile and maximum per scene; keeps everything in a directory it prints.
#   tools/soak.sh [SECONDS]        default 3600
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$repo/build-e2e}
seconds=${1:-3600}
cmake -S "$repo" -B "$build" >/dev/null
cmake --build "$build" -j4 --target VelmoApp xdnd-drop frame_clock
exec python3 "$repo/tests/e2e/soak.py" --duration "$seconds" \
  --app "$build/VelmoApp" --xdnd-drop "$build/tools/xdnd-drop/xdnd-drop" \
  --frame-clock "$build/tests/e2e/libframe_clock.so" --track "$repo/resources/init.mp3" \
  --artifacts "$build/soak"
