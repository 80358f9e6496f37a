#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing the visualiser need.
# Does nothing when they are all present; otherwise runs apt-get update once, then installs.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config
  # the kit's libraries
  libsdl2-dev libepoxy-dev libgl-dev libimgui-dev libglm-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libvorbis-dev libogg-dev libfftw3-dev
  # software OpenGL and a virtual display
  libgl1-mesa-dri libglx-mesa0 xvfb xauth x11-utils xdotool libx11-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  sox libsox-fmt-mp3 libsox-fmt-base lame ffmpeg imagemagick libxfixes3 util-linux
  # the audio readers' fuzzer
  clang-14 libclang-rt-14-dev
  clang-format-14 # tools/format.sh, the format check that CI runs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}" >&2
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
