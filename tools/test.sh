#!/usr/bin/env bash
# Sets up a Debian 12 machine if needed, builds everything and runs the tests under a virtual
# X server (GL tests draw into real windows on Mesa's software renderer; sound goes to SDL's
# dummy driver, or the disk driver where a test checks what was written).
# Extra arguments go to ctest, e.g. tools/test.sh -L unit
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

export SDL_AUDIODRIVER=dummy
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
