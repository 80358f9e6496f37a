#!/usr/bin/env bash
# Sets up a Debian 12 machine if needed (what building, running and testing need), builds
# everything and runs the tests under a virtual X server (GL tests draw into real windows on
# Mesa's software renderer; sound goes to SDL's dummy driver, or the disk driver where a test
# checks what was written).
# Extra arguments go to ctest, e.g. tools/test.sh -L unit
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh --tests
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

export SDL_AUDIODRIVER=dummy
# One X server for all the tests. -noreset: a server resets when its last client leaves, and the
# reset closes the connections still being set up, so a test starting just as another ends would
# find no display (SDL would fall back to its offscreen driver).
xvfb=(xvfb-run -a -s "-screen 0 1920x1080x24 -noreset")
if [ $# -gt 0 ]; then
  exec "${xvfb[@]}" ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
fi
# Unit and GL tests in parallel; then the end-to-end tests on their own, since they judge the
# program's timing (sound without gaps, the 15-second cycle) and each starts its own X server.
"${xvfb[@]}" ctest --test-dir build --output-on-failure -j"$(nproc)" -LE e2e
ctest --test-dir build --output-on-failure -L e2e
