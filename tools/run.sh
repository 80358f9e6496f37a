#!/usr/bin/env bash
# Sets up a Debian 12 machine if needed, builds the visualiser and starts it full screen.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) it runs under a virtual X server instead.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target VelmoApp

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running under Xvfb (1920x1080); nothing will be visible." >&2
  exec xvfb-run -a -s "-screen 0 1920x1080x24" build/VelmoApp "$@"
fi
exec build/VelmoApp "$@"
