#!/usr/bin/env bash
# Installs the Debian 12 packages the visualiser needs, those that are missing only:
#   tools/install-deps.sh           what building and running need (tools/run.sh)
#   tools/install-deps.sh --tests   that, and what the tests, benchmarks, sanitizer builds and the
#                                   fuzzer add (tools/test.sh)
# With nothing missing it does nothing and needs no root. Otherwise: apt-get update once, then one
# apt-get install of everything missing, as root or through sudo. A user with neither gets the
# command to run as root on one line, exit status 1, and nothing is installed.
set -euo pipefail

run_packages=(
  # build
  build-essential cmake pkg-config
  # the kit's libraries; libX11 for tools/display-probe
  libsdl2-dev libepoxy-dev libgl-dev libimgui-dev libx11-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libvorbis-dev libogg-dev libfftw3-dev
  # software OpenGL, a virtual display for machines without one, and `import` to look at it
  libgl1-mesa-dri libglx-mesa0 xvfb xauth imagemagick
)
test_packages=(
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the end-to-end tests: the driver, windows, the screen, cursor and keys it reads and sends
  # through libX11 (MIT-SHM, XFixes, XTest), fixtures and the reference decode
  python3 x11-utils xdotool libxext6 libxfixes3 libxtst6 util-linux
  sox libsox-fmt-mp3 libsox-fmt-base lame ffmpeg
  # the audio readers' fuzzer
  clang-14 libclang-rt-14-dev
  # tools/format.sh --check, the format and script check that CI runs
  clang-format-14 shellcheck pyflakes3
)

case ${1:-} in
  "") packages=("${run_packages[@]}") ;;
  --tests) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [--tests]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  # sudo -v asks for the password now, if it needs one, and fails for a user it does not serve.
  if ! command -v sudo >/dev/null 2>&1 || ! sudo -v 2>/dev/null; then
    echo "$0: ${#missing[@]} packages are missing and installing them needs root or sudo;" \
      "as root, run: apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
"${as_root[@]}" apt-get update -q
# sudo clears the environment; env passes the front end through it.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
