#!/usr/bin/env bash
# By hand, as root, not in CI: the README's two commands as a new user meets them. Makes a
# minimal Debian 12 root (mmdebstrap's apt variant with git, from this machine's apt sources: no
# display, no sound device or server, no sudo), puts a clean clone of the current branch in it
# for root and for an ordinary user, and runs there in private mount, PID and network namespaces
# (slirp4netns gives it the network; no socket, X server or device of this machine is reachable).
# Checks, in this order:
#   1. the ordinary user: tools/run.sh and tools/test.sh each fail at once with one line, having
#      installed nothing;
#   2. root: tools/run.sh installs, builds and starts the show, which is still running 30 s later;
#      the screenshot command it prints saves a picture that is not black; Ctrl+C (SIGINT to its
#      process group) stops it with status 0 and leaves no Xvfb, program or temporary file;
#   3. root: tools/test.sh passes, leaving nothing in the temporary directory.
# Prints the install sizes and wall times of both commands; keeps the logs and the screenshot in
# WORKDIR/trial-<time>/ and deletes the root (unless --keep).
#   tools/fresh-root-trial.sh [--keep] [WORKDIR]      WORKDIR defaults to /work/fresh-roots
# Needs: apt-get install mmdebstrap slirp4netns
set -euo pipefail

keep=""
if [ "${1:-}" = --keep ]; then
  keep=1
  shift
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
workdir=${1:-/work/fresh-roots}
if [ "$(id -u)" -ne 0 ]; then
  echo "$0: run as root (it makes a root file system and mounts in it)" >&2
  exit 1
fi
for tool in mmdebstrap slirp4netns; do
  if ! command -v "$tool" >/dev/null; then
    echo "$0: needs $tool (apt-get install mmdebstrap slirp4netns)" >&2
    exit 1
  fi
done
branch=$(git -C "$repo" rev-parse --abbrev-ref HEAD)
if [ -n "$(git -C "$repo" status --porcelain)" ]; then
  echo "$0: note: uncommitted changes are not in the trial (it clones $branch as committed)" >&2
fi

trial=$workdir/trial-$(date +%Y%m%d-%H%M%S)
root=$trial/root
mkdir -p "$trial/logs"
echo "trial: $trial (branch $branch at $(git -C "$repo" rev-parse --short HEAD))"
sources=()
if [ -f /etc/apt/sources.list.d/debian.sources ]; then sources=(/etc/apt/sources.list.d/debian.sources); fi
mmdebstrap --variant=apt --include=git bookworm "$root" "${sources[@]}" >"$trial/logs/mmdebstrap.log" 2>&1

chroot "$root" useradd -m -s /bin/bash trial
git clone -q --branch "$branch" "file://$repo" "$root/root/velmo"
git clone -q --branch "$branch" "file://$repo" "$root/home/trial/velmo"
chroot "$root" chown -R trial:trial /home/trial/velmo

# The steps, run by root inside the new root.
cat >"$root/root/trial-steps.sh" <<'STEPS'
set -u
logs=/root/trial-logs
mkdir -p "$logs"
failures=0
check() { # condition-status description
  if [ "$1" -eq 0 ]; then echo "  ok: $2"; else echo "  FAILED: $2"; failures=$((failures + 1)); fi
}
now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", b - a }'; }
running() { # comm: pids of processes with that name in this PID namespace
  for p in /proc/[0-9]*; do [ "$(cat "$p/comm" 2>/dev/null)" = "$1" ] && echo "${p#/proc/}"; done
}
# What the runs leave in /tmp. Not counted: libpulse's runtime directory, which it makes when SDL
# looks for a sound server without XDG_RUNTIME_DIR and reuses from then on.
leftovers() {
  find /tmp -mindepth 1 -maxdepth 1 ! -name .X11-unix ! -name .ICE-unix ! -name 'pulse-*' | sort
  ls -A /tmp/.X11-unix 2>/dev/null
}
sizes() { # apt's summary lines in a log
  grep -E "newly installed|^Need to get|^After this operation" "$1" | sed 's/^/    /'
}

echo "1. an ordinary user without sudo (packages still missing)"
installed=$(dpkg-query -W | wc -l)
for cmd in run test; do
  t0=$(now)
  setpriv --reuid=trial --regid=trial --init-groups env -i HOME=/home/trial PATH=/usr/local/bin:/usr/bin:/bin \
    bash -c "cd ~/velmo && tools/$cmd.sh" >"$logs/user-$cmd.log" 2>&1
  rc=$?
  t=$(secs "$t0" "$(now)")
  [ "$rc" -ne 0 ] && [ "$(wc -l <"$logs/user-$cmd.log")" -eq 1 ] && [ "$t" -lt 10 ]
  check $? "tools/$cmd.sh: status $rc after $t s, one line: $(cut -c1-150 "$logs/user-$cmd.log")..."
done
[ "$(dpkg-query -W | wc -l)" -eq "$installed" ]
check $? "nothing installed"

echo "2. root: tools/run.sh"
cd /root/velmo
before=$(leftovers)
t0=$(now)
set -m # its own process group, as a command started from a terminal has
tools/run.sh >"$logs/run.log" 2>&1 &
pid=$!
set +m
until grep -q "stops it" "$logs/run.log" || ! kill -0 "$pid" 2>/dev/null; do sleep 1; done
t=$(secs "$t0" "$(now)")
grep -q "stops it" "$logs/run.log"
check $? "installed, built and started in $t s"
sizes "$logs/run.log"
grep -E "^No sound|^No display|^Screenshot|stops it" "$logs/run.log" | sed 's/^/    /'
sleep 30
kill -0 "$pid" 2>/dev/null && [ -n "$(running VelmoApp)" ]
check $? "the show is still running 30 s later"
xvfb=$(running Xvfb)
shot=$(sed -n 's/^Screenshot: //p' "$logs/run.log")
(cd "$logs" && eval "$shot") && mean=$(convert "$logs/velmo.png" -format "%[fx:mean]" info:) &&
  awk -v m="$mean" 'BEGIN { exit !(m > 0.001) }'
check $? "the printed screenshot command saved a picture (mean level ${mean:-none})"
kill -INT -- "-$pid"
for _ in $(seq 300); do [ -z "$(running VelmoApp)" ] && break; sleep 0.1; done
if [ -n "$(running VelmoApp)" ]; then
  check 1 "Ctrl+C stops the program within 30 s"
  kill -TERM "$pid"
fi
wait "$pid"
rc=$?
check "$rc" "Ctrl+C: status $rc"
[ -z "$(running Xvfb)" ] && [ -z "$(running VelmoApp)" ]
check $? "no Xvfb (it was ${xvfb:-not found}) and no program left"
[ "$(leftovers)" = "$before" ]
check $? "nothing left in /tmp"

echo "3. root: tools/test.sh"
before=$(leftovers)
t0=$(now)
tools/test.sh >"$logs/test.log" 2>&1
rc=$?
t=$(secs "$t0" "$(now)")
check "$rc" "status $rc after $t s"
sizes "$logs/test.log"
grep -E "tests passed|tests failed" "$logs/test.log" | sed 's/^/    /'
after=$(leftovers)
[ "$after" = "$before" ]
check $? "nothing left in /tmp$(comm -13 <(echo "$before") <(echo "$after") | sed 's/^/ /' | tr -d '\n')"

echo "failures: $failures"
exit $((failures > 0))
STEPS

# In the new namespaces: the root's own /dev (the few nodes mmdebstrap makes) with a fresh
# /dev/shm, and a read-only /sys; the network is there once slirp4netns has configured tap0.
cat >"$trial/enter.sh" <<'ENTER'
set -eu
root=$1
for _ in $(seq 100); do grep -q "^tap0[[:space:]]*00000000" /proc/net/route && break; sleep 0.1; done
if ! grep -q "^tap0[[:space:]]*00000000" /proc/net/route; then
  echo "trial: no network in the namespaces (slirp4netns did not configure tap0)" >&2
  exit 1
fi
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$root/sys"
# Started in the background, this ignores SIGINT; the steps need it as a terminal gives it.
exec chroot "$root" env -i --default-signal=INT HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 bash /root/trial-steps.sh
ENTER

unshare --net --mount --pid --fork --mount-proc="$root/proc" bash "$trial/enter.sh" "$root" \
  > >(tee "$trial/logs/summary.txt") 2>&1 &
inner=$! # unshare itself, which enters the new network namespace
# slirp4netns must join that namespace, never this machine's own.
slirp=""
for _ in $(seq 200); do
  ns=$(readlink "/proc/$inner/ns/net" 2>/dev/null) || break
  if [ "$ns" != "$(readlink /proc/self/ns/net)" ]; then
    slirp4netns --configure --mtu=65520 --disable-host-loopback "$inner" tap0 >"$trial/logs/slirp4netns.log" 2>&1 &
    slirp=$!
    break
  fi
  sleep 0.05
done
status=0
wait "$inner" || status=$?
if [ -n "$slirp" ]; then
  kill "$slirp" 2>/dev/null || true
  wait "$slirp" 2>/dev/null || true
fi

cp -r "$root/root/trial-logs/." "$trial/logs/" 2>/dev/null || true
if [ -z "$keep" ]; then rm -rf --one-file-system "$root"; fi
echo "trial: logs in $trial/logs$([ -n "$keep" ] && echo "; the root is $root")"
exit "$status"
