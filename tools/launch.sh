#!/usr/bin/env bash
# Starts a built visualiser full screen; tools/run.sh calls it once it has built one:
#   tools/launch.sh <build folder> [program arguments]
# <build folder> holds VelmoApp, tools/audio-probe and tools/display-probe.
# - Sound: when the default output does not open (no sound device, no sound server), the program
#   plays to SDL's dummy driver instead, heard by nobody (at about real-time pace: SDL sleeps
#   whole milliseconds per block, 3 % fast here), and one line says so. An SDL_AUDIODRIVER of the
#   user's own is left as it is.
# - Display: without one (no DISPLAY or WAYLAND_DISPLAY) the program runs on a virtual X server
#   (Xvfb) of the script's own. The script prints the display, a command that saves a screenshot
#   of it and how to stop it; Ctrl+C, SIGTERM or SIGHUP stop the program (status 0) and then the
#   server. The script's status is the program's. A DISPLAY that cannot be opened (an ssh
#   session's stale variable, a stopped X server), with no WAYLAND_DISPLAY, gets one line saying
#   so, and then the same.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 <build folder> [program arguments]" >&2
  exit 2
fi
build=$1
shift

if [ -z "${SDL_AUDIODRIVER:-}" ] && ! reason=$("$build/tools/audio-probe" 2>&1 >/dev/null); then
  # SDL's backends may print lines of their own before the probe's reason, which comes last.
  echo "No sound output opens, so the sound goes to SDL's dummy driver, unheard (${reason##*$'\n'})." >&2
  export SDL_AUDIODRIVER=dummy
fi

if [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/VelmoApp" "$@"
fi
if [ -n "${DISPLAY:-}" ]; then
  if "$build/tools/display-probe" 2>/dev/null; then
    exec "$build/VelmoApp" "$@"
  fi
  echo "DISPLAY is $DISPLAY, which cannot be opened: running as without a display." >&2
  unset DISPLAY
fi

work=$(mktemp -d -t velmo-run.XXXXXX)
app_pid=""
xvfb_pid=""
# SDL turns SIGTERM into a quit request: the program ends as if its window were closed, with
# status 0. It does not see Ctrl+C (a script's background job ignores SIGINT); the script does.
# shellcheck disable=SC2317 # called by the EXIT trap
cleanup() {
  trap '' INT TERM HUP
  if [ -n "$app_pid" ]; then
    kill -TERM "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 0' INT TERM HUP

# Access by cookie, as xvfb-run gives it. The server takes every cookie in its file whatever
# display the entry names; the entry for the display it picks is added once it is known.
export XAUTHORITY=$work/Xauthority
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
touch "$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
# In a session of its own: the X server acts on Ctrl+C itself and would go before the program.
# -noreset: a server resets when its last client leaves, closing connections still being set up,
# so a screenshot taken just as the program starts would leave it no display.
setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset -auth "$XAUTHORITY" \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  if [ -s "$work/display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"

echo "No display: running on a virtual X server (Xvfb) at $DISPLAY, 1920x1080; nothing is shown here." >&2
echo "Screenshot: XAUTHORITY=$XAUTHORITY import -display $DISPLAY -window root velmo.png" >&2
echo "Ctrl+C (or kill $$) stops it." >&2
# From here a signal asks the program to stop; the script ends when it has, with its status.
stopped=""
trap 'stopped=1; [ -z "$app_pid" ] || kill -TERM "$app_pid" 2>/dev/null || true' INT TERM HUP
"$build/VelmoApp" "$@" &
app_pid=$!
if [ -n "$stopped" ]; then kill -TERM "$app_pid" 2>/dev/null || true; fi
# A signal ends a wait early; wait again until the program itself has ended.
while :; do
  status=0
  wait "$app_pid" || status=$?
  if [ -z "$stopped" ] || ! kill -0 "$app_pid" 2>/dev/null; then break; fi
done
app_pid=""
# Stopped in its first moments, before SDL takes SIGTERM over, the program dies of it instead.
if [ -n "$stopped" ] && [ "$status" -eq 143 ]; then status=0; fi
exit "$status"
