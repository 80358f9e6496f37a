#!/usr/bin/env bash
# Sets up a Debian 12 machine if needed (the packages building and running need), builds the
# visualiser in build-run/ and starts it full screen with tools/launch.sh, which says what
# happens without a sound output or a display; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
# A build folder of its own, without the tests: the test packages need not be there.
build="build-run"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
cmake --build "$build" -j"$(nproc)" --target VelmoApp audio-probe display-probe

exec tools/launch.sh "$build" "$@"
