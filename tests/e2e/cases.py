"""The end-to-end cases, each checking the built program as a user meets it:

  tool     xdnd-drop against a bare SDL window: every name arrives byte for byte
  run      tools/launch.sh with a DISPLAY that cannot be opened: one line naming it, then its own
           Xvfb with the program's window; SIGTERM ends it with status 0
  startup  the full-screen window, the hidden cursor, the embedded track's sound, the 15-second cycle
  keys     Alt+Right and Alt+Left from every scene, 't' for panels and cursor, space to pause and resume
  drops    a dropped file replaces the track from its start; bad and hostile files are reported, and
           the program and its music go on; every link of a chained file is heard

Depends on the other modules here. Main thread only, except the drops case's Standstills sampler.
"""

import heapq
import math
import os
import select
import signal
import subprocess
import threading
import time

from fixtures import LINKED, Listener, decode_reference, hostile_files, linked_files, two_tone, write
from harness import Failure, doing, info, poll, scratch, wait_for
from pictures import SCENES, next_scene
from session import TITLE, Session
from sound import (GAIN, RATE, SILENT, Pause, first_above, locate, rms, scan_finite, steady_tone_problems,
                   tone_runs, tone_then_tone)
from xserver import HEIGHT, WIDTH, XClient, spawn, stop

# Deadlines for events that must come; generous, so that only an event that never comes runs out.
SETTLE = 30.0  # for a screenshot to show a scene at all
CURSOR_WAIT = 10.0  # for the cursor to take the state a key or the start gives it
REPORT_WAIT = 30.0  # for the line that reports a rejected drop (after one never came: 2 s)
DROP_TIMEOUT = 30  # for the window to finish a drop (xdnd-drop's own deadline)
TONES_WAIT = 30.0  # for a dropped two-tone file to be heard

# Bounds a user would notice, and wide: on a loaded two-core machine a frame can take a second
# and a key or a drop waits for the next frame. The figures printed show the real delays: on such
# a machine a scene key shows within about 1.5 s, space and a drop act within 0.2 s of sound, and
# the sound stands still for at most 0.1 s at a time. A key's delay runs from the moment the X
# server had it to the start of the last look that did not show its effect yet.
KEY_EFFECT = 5.0  # a scene key or 't' whose effect a look begun 5 s after it does not show did nothing
PAUSE_LAG = 1.5  # seconds of sound written between space and the silence (or the music again)
TRACK_START_LAG = 1.5  # seconds of sound between a finished drop and the dropped file's first sound
STANDSTILL = 0.5  # the written sound standing still this long is a gap anyone hears

LOOK_EVERY = 0.1  # seconds from the start of one look at the screen to the next, at least: a look
# takes a few milliseconds to grab and a few more to classify, so this is how finely a change is
# timed, and it leaves the program the machine
PERIOD = 15.0  # the scene cycle
# Room a step needs before the cycle's next possible switch, so that a key's effect cannot be
# confused with the cycle's: a scene key's watch ends with a look begun KEY_EFFECT after it; the
# two 't' of the panel step take about 2 s each on a loaded machine. A step that runs into the
# cycle anyway is taken again.
STEP_ROOM = KEY_EFFECT + 1.0
PANEL_ROOM = KEY_EFFECT + 4.0
IDLE_LAPS = 3  # switches of the cycle in a row with steps left and none taken: the case gives up


# ---------------------------------------------------------------------------------------------
# The scene cycle as the screen shows it

class Frames:
    """Frame intervals from the buffer-swap log."""

    def __init__(self, s):
        self.s = s

    def bound(self, span=2 * PERIOD):
        """The longest frame of the last span seconds, with a margin for the X server to show it:
        the most a switch can lag behind the update that makes it. (The first frames, which
        build the shaders, would overstate it for the rest of the run.)"""
        t = self.s.frame_times()
        since = time.monotonic() - span
        longest = max((b - a for a, b in zip(t, t[1:]) if b >= since), default=0.5)
        return longest + 0.25

    def figures(self):
        t = self.s.frame_times()
        d = sorted(b - a for a, b in zip(t, t[1:]))
        if not d:
            return "no buffer swaps logged"
        q = lambda f: d[min(len(d) - 1, int(f * len(d)))] * 1000
        return "%d frames, median %.1f ms, 99th percentile %.1f ms, longest %.1f ms" % (
            len(t), q(0.5), q(0.99), d[-1] * 1000)


class SceneCycle:
    """Where the program's 15-second cycle can next switch scenes. Its countdown starts with the
    application object (after the program's start, before its window), runs on the frame timer
    and is reset only by an automatic switch, at the end of an update: the next switch comes in
    the first update at least 15 s later, and shows within a frame. Keys do not touch it. The
    interval [lo, hi] holds the update that makes the next switch."""

    def __init__(self, s):
        self.frames = Frames(s)
        f = self.frames.bound()
        self.lo, self.hi = s.t_spawn + PERIOD, s.t_window + PERIOD + f

    def room(self):
        """Seconds until the cycle may switch."""
        return self.lo - time.monotonic()

    def window(self):
        """Where the next switch may show: (earliest, latest)."""
        return self.lo, self.hi + self.frames.bound()

    def seen(self, old_at, new_by):
        """The switch showed after old_at (a capture still showed the old scene) and before new_by.
        Returns whether that fits the cycle; either way the next switch is predicted from it."""
        f = self.frames.bound()
        fits = old_at < self.hi + f and new_by > self.lo
        if fits:
            self.lo, self.hi = max(self.lo, old_at - f), min(self.hi, new_by)
        else:
            self.lo, self.hi = old_at - f, new_by
        self.advance()
        return fits

    def advance(self):
        """On to the switch after the one [lo, hi] held, whether or not it was seen."""
        self.lo, self.hi = self.lo + PERIOD, self.hi + PERIOD + self.frames.bound()


class SceneWatch:
    """The scene the screen last showed, and when; screenshots until a change shows."""

    def __init__(self, s, cycle):
        self.s, self.cycle = s, cycle
        self.scene, self.seen_at = None, None

    def look(self, label):
        pic = self.s.capture(label)
        if pic.scene == self.scene:
            self.seen_at = pic.t0
        return pic

    def settle(self, label):
        """The scene now, from screenshots until one shows a scene."""
        last = []

        def scene_pic():
            last[:] = [self.s.capture(label)]
            return last[0] if last[0].scene in SCENES else None

        pic = wait_for("a screenshot showing one of the scenes", scene_pic, SETTLE, LOOK_EVERY,
                       lambda: self.s.check_alive("while waiting for a scene"),
                       lambda: "at %.2f s %s" % (last[0].t0 - self.s.t_spawn, last[0].describe()))
        self.scene, self.seen_at = pic.scene, pic.t0
        return pic

    def until(self, label, test, until, stop=math.inf):
        """Looks, one each LOOK_EVERY s at most, until one passes test: (that picture, or None when
        a look begun at or after the time until, or one that ended at or after stop, did not; all
        pictures taken)."""
        pics = []
        while True:
            self.s.check_alive("while watching the screen")
            if pics:
                time.sleep(max(0.0, pics[-1].t0 + LOOK_EVERY - time.monotonic()))
            pic = self.look(label)
            pics.append(pic)
            if test(pic):
                return pic, pics
            if pic.t0 >= until or pic.t1 >= stop:
                return None, pics

    def changed(self, label, until, stop=math.inf):
        """As until(), for a look that shows a scene other than the current one."""
        return self.until(label, lambda p: p.scene in SCENES and p.scene != self.scene, until, stop)

    def await_cycle(self, c, name):
        """Waits for the automatic switch and checks it: on to the next scene, when the cycle says."""
        lo, hi = self.cycle.window()
        old = self.scene
        doing("waiting for the cycle's switch from %s (last seen %.2f s after the start), due between %.2f and "
              "%.2f s" % (old, self.seen_at - self.s.t_spawn, lo - self.s.t_spawn, hi - self.s.t_spawn))
        sleep_until(self.s, lo - 2.0)
        pic, pics = self.changed("cycle-from-%s" % old, hi + 30.0)
        if pic is None:
            raise Failure("%s: no automatic switch from %s by %.1f s after the start; %s" % (
                name, old, time.monotonic() - self.s.t_spawn, describe(self.s, pics[-3:])))
        old_at = self.seen_at
        fits = self.cycle.seen(old_at, pic.t1)
        t0 = self.s.t_spawn
        c.expect(pic.scene == next_scene(old) and fits, name,
                 "%s to %s, shown between %.2f and %.2f s after the start (the cycle allows %.2f to %.2f)"
                 % (old, pic.scene, old_at - t0, pic.t1 - t0, lo - t0, hi - t0),
                 "expected %s to %s between %.2f and %.2f s after the start, saw %s between %.2f and %.2f s: "
                 "%s"
                 % (old, next_scene(old), lo - t0, hi - t0, pic.scene, old_at - t0, pic.t1 - t0,
                    describe(self.s, pics[-3:])))
        self.scene, self.seen_at = pic.scene, pic.t0
        return pic


def sleep_until(s, t):
    while time.monotonic() < t:
        s.check_alive("while waiting")
        time.sleep(min(0.2, max(0.0, t - time.monotonic())))


def describe(s, pics):
    """The pictures, each with when it was taken (seconds after the start); captures with one
    label share a file, which keeps the last."""
    return "; ".join("at %.2f s %s" % (p.t0 - s.t_spawn, p.describe()) for p in pics)


def shown_after(pics, pic, since):
    """When what pic shows came on the screen, in seconds after the time since: (at least, at
    most). It was not there when the look before pic began, and it was when pic ended."""
    i = pics.index(pic)
    return max(0.0, pics[i - 1].t0 - since) if i else 0.0, pic.t1 - since


# ---------------------------------------------------------------------------------------------
# Checks shared by the cases

def check_window(s, c):
    """One viewable window titled VelmoApp, covering the screen."""
    seen = ["nothing"]

    def viewable():
        ids = s.xc.window_ids(TITLE)
        geoms = [(w,) + s.xc.window_geometry(w) for w in ids]
        seen[0] = "windows (id, x, y, width, height, map state) %s%s" % (geoms,
                                                                        "" if ids else "; " + s.xc.last)
        return [g for g in geoms if g[5] == "IsViewable"] or None

    found = poll(viewable, 30.0, 0.1, lambda: s.check_alive("while waiting for the window"))
    c.expect(found is not None and len(found) == 1, "window.title",
             "one viewable window titled \"%s\"" % TITLE,
             "viewable windows titled %s: %s; the last look saw %s" % (TITLE, found, seen[0]))
    if found:
        w, x, y, wd, ht, _ = found[0]
        c.expect((x, y, wd, ht) == ("0", "0", str(WIDTH), str(HEIGHT)), "window.fullscreen",
                 "%sx%s at (%s, %s)" % (wd, ht, x, y))
        info("window state: %s" % s.xc.window_state(w))


def cursor_state(s, visible, since=None):
    """Waits, until CURSOR_WAIT s after the time since (now when not given), for the cursor image
    where the pointer rests to be shown (or hidden): (whether it came to be, its opaque pixels at
    the last look, seconds from since to the end of that look)."""
    since = time.monotonic() if since is None else since
    opaque = [None]

    def probe():
        opaque[0] = s.xc.cursor_opaque_pixels()
        return (opaque[0] > 0) == visible

    got = poll(probe, max(0.0, since + CURSOR_WAIT - time.monotonic()), 0.05,
               lambda: s.check_alive("while reading the cursor"))
    return bool(got), opaque[0], time.monotonic() - since


def check_track(s, c, ref, name="sound.track"):
    """The written sound is the embedded track from its start, at the output gain: 4 s from 2 s
    after the first sound are the track's 4 s from 2 s after its own first sound."""
    s.wait_sound(10.0, "for the first 10 s of sound")
    t0 = first_above(s.read(0, 10 * RATE), 1e-3)
    if t0 is None:
        c.fail(name, "no sound in the first 10 s written")
        return
    r0 = first_above(ref, 1e-3)
    seg_at = t0 + 2 * RATE
    s.wait_sound((seg_at + 4 * RATE) / RATE + 0.2)
    seg = s.read(seg_at, seg_at + 4 * RATE)
    expected = r0 + 2 * RATE
    p, corr = locate(seg, ref, expected)
    what = "4 s from 2 s after the first sound (%.3f s)" % (t0 / RATE)
    if p is None:
        c.fail(name, "%s are not the track within 1 s of %.3f s, where they belong: correlation there %.4f, "
               "level %.3f of 0.9 x track" % (what, expected / RATE, corr,
                                               rms(seg) / rms(ref[expected:expected + len(seg)])))
        return
    level = rms(seg) / rms(ref[p:p + len(seg)])
    c.expect(corr >= 0.9 and 0.92 <= level <= 1.08 and abs(p - expected) <= RATE // 20, name,
             "%s match the track at %.4f s (expected %.4f s): correlation %.4f, level %.3f of 0.9 x track"
             % (what, p / RATE, expected / RATE, corr, level))


def check_finite(s, c, name="sound.finite"):
    total, bad, peak = scan_finite(s.audio_path)
    c.expect(bad == 0, name, "%d samples written, peak %.3f, none NaN or infinite" % (total, peak),
             "%d of %d samples are NaN or infinite" % (bad, total))


def sound_pace(s):
    """How fast the sound was written against the wall clock: a figure of the machine's load."""
    wall = time.monotonic() - s.t_spawn
    info("%.1f s of sound written in %.1f s since the start (%.0f%% of real time)"
         % (s.now(), wall, 100.0 * s.now() / wall if wall > 0 else 0.0))


# ---------------------------------------------------------------------------------------------
# tool

def case_tool(args, c):
    """xdnd-drop against a bare SDL window: every name arrives byte for byte."""
    s = Session(args, "tool")
    names = ["plain.mp3", "with space.ogg", "ümlaut ünd 日本語.wav", "100% #1?&=+;.mp3", "new\nline.mp3",
             "tab\there'\"quote.mp3"]
    d = os.path.join(s.dir, "files dir ß")
    os.makedirs(d)
    paths = [write(os.path.join(d, n), b"x") for n in names]
    probe = spawn([args.xdnd_probe, "--drops", "2"], env=dict(s.env, SDL_AUDIODRIVER="dummy"),
                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        ready, _, _ = select.select([probe.stdout], [], [], 60)
        if not ready or probe.stdout.readline().strip() != b"ready":
            raise Failure("xdnd-probe did not start within 60 s")
        rc1 = s.xc.run([args.xdnd_drop, "--timeout", str(DROP_TIMEOUT), "--name", "xdnd-probe"] + paths[:3],
                       timeout=DROP_TIMEOUT + 30, check=False)
        rc2 = s.xc.run([args.xdnd_drop, "--timeout", str(DROP_TIMEOUT), "--at", "100", "100"] + paths[3:],
                       timeout=DROP_TIMEOUT + 30, check=False)
        try:
            out, _ = probe.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            raise Failure("xdnd-probe did not end within 60 s of the second drop")
    finally:
        stop(probe)
    got = [bytes.fromhex(line.split()[1]).decode() for line in out.decode().splitlines()
           if line.startswith("drop ")]
    c.expect(rc1.returncode == 0 and rc2.returncode == 0, "xdnd.finished", "both drops finished",
             "xdnd-drop: %s / %s" % (rc1.stderr.strip(), rc2.stderr.strip()))
    c.expect(got == paths, "xdnd.names", "%d names arrived byte for byte" % len(got),
             "sent %r, got %r" % (paths, got))
    rc = s.xc.run([args.xdnd_drop, "--timeout", "1", "--name", "no such window", paths[0]], check=False)
    c.expect(rc.returncode == 2, "xdnd.no_target", "no window: exit 2 (%s)" % rc.stderr.strip())


def case_run(args, c):
    """tools/launch.sh (how the run command starts the program it built) with a DISPLAY that cannot
    be opened: one line naming it, then as without a display: its own Xvfb with the program's
    window, the screenshot command and the process to stop; SIGTERM to that ends it, status 0."""
    s = Session(args, "run")
    dead = ":97"
    if s.xc.run(["xdpyinfo", "-display", dead], check=False).returncode == 0:
        raise Failure("display %s opens on this machine; this case needs one that does not" % dead)
    repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out_path = os.path.join(s.dir, "launch.out")
    with open(out_path, "wb") as out:
        proc = spawn([os.path.join(repo, "tools", "launch.sh"), os.path.dirname(args.app)],
                     env=dict(s.env, DISPLAY=dead, SDL_AUDIODRIVER="dummy", HOME=s.dir), stdout=out,
                     stderr=subprocess.STDOUT, cwd=s.dir)

    def output():
        with open(out_path, errors="replace") as f:
            return f.read()

    def alive():
        if proc.poll() is not None:
            raise Failure("the run command ended with status %d: %s" % (proc.returncode, output()[-1000:]))

    try:
        text = wait_for("the run command's lines", lambda: "stops it." in output() and output(), 60.0, 0.1,
                        alive, lambda: repr(output()[-500:]))
        lines = text.splitlines()
        c.expect(lines[0] == "DISPLAY is %s, which cannot be opened: running as without a display." % dead,
                 "run.dead_display", "first line: %s" % lines[0])
        shot = next((line.split() for line in lines if line.startswith("Screenshot: ")), [])
        stop_line = next((line for line in lines if line.startswith("Ctrl+C (or kill ")), "")
        own = shot[4] if len(shot) > 4 and shot[2:4] == ["import", "-display"] else None
        c.expect(own is not None and "at %s, 1920x1080" % own in text
                 and stop_line == "Ctrl+C (or kill %d) stops it." % proc.pid, "run.own_xvfb",
                 "as without a display: %s" % " / ".join(lines[1:4]), repr(text))
        if not own:
            return
        xc = XClient(own)
        xauthority = shot[1].split("=", 1)[1]
        xc.env["XAUTHORITY"] = xauthority
        windows = wait_for("a window titled %r on %s" % (TITLE, own), lambda: xc.window_ids(TITLE), 60.0, 0.1,
                           alive, lambda: xc.last)
        c.ok("run.window", "the program's window %s on %s" % (windows[0], own))
        os.kill(proc.pid, signal.SIGTERM)
        try:
            rc = proc.wait(30)
        except subprocess.TimeoutExpired:
            rc = None
        left = os.path.exists(os.path.dirname(xauthority))
        c.expect(rc == 0 and not left, "run.sigterm", "SIGTERM: status 0, its temporary folder removed",
                 "SIGTERM: status %s, temporary folder %s" % (rc, "left" if left else "removed"))
    finally:
        stop(proc)


# ---------------------------------------------------------------------------------------------
# startup

def case_startup(args, c):
    """Window, cursor and sound at start; then the 15-second cycle, seen switch by switch."""
    s = Session(args, "startup", frame_clock=True)
    ref = decode_reference(args.track, s.dir)
    s.start_app()
    cycle = SceneCycle(s)
    w = SceneWatch(s, cycle)
    s.xc.pointer(WIDTH // 2, HEIGHT // 2)
    doing("checking the window, the cursor and the first scene")
    check_window(s, c)
    hidden, opaque, took = cursor_state(s, False)
    c.expect(hidden, "cursor.hidden_at_start", "cursor hidden %.2f s after the window showed" % took,
             "the cursor still has %d opaque pixels %.0f s after the window showed" % (opaque, CURSOR_WAIT))
    pic = w.settle("start")
    c.expect(pic.scene == "galaxy" and pic.t1 < cycle.lo, "cycle.start",
             "galaxy %.2f s after the start: %s" % (pic.t1 - s.t_spawn, pic.describe()),
             "expected the galaxy before the first switch, saw %s" % pic.describe())
    for k in (1, 2, 3):
        w.await_cycle(c, "cycle.%02ds" % (PERIOD * k))
    # The analysis, after the watching: however long it takes, no switch can look late for it.
    doing("checking the written sound")
    check_track(s, c, ref)
    check_finite(s, c)
    sound_pace(s)
    info(cycle.frames.figures())
    s.check_alive("at the end")


# ---------------------------------------------------------------------------------------------
# keys

SCENE_KEYS = {"alt+Right": 1, "alt+Left": -1}
PANELS = "the panels"  # the panel step: 't' twice, in the tree
KEYS_SENT = {"alt+Right": 1, "alt+Left": 1, PANELS: 2}
ROOM = {"alt+Right": STEP_ROOM, "alt+Left": STEP_ROOM, PANELS: PANEL_ROOM}


def _steps_from(scene, panels):
    return list(SCENE_KEYS) + ([PANELS] if panels and scene == "tree" else [])


def _after(state, step):
    scene, todo, panels = state
    if step == PANELS:
        return scene, todo, False
    return next_scene(scene, SCENE_KEYS[step]), todo - {(step, scene)}, panels


def keys_to_finish(state):
    """The fewest keys that take, from state (scene, the (key, scene) pairs still to take, whether
    the panel step is), every step left, the cycle aside."""
    state = (state[0], frozenset(state[1]), state[2])
    best, heap, n = {state: 0}, [(0, 0, state)], 0
    while heap:
        cost, _, st = heapq.heappop(heap)
        if not st[1] and not st[2]:
            return cost
        if cost > best[st]:
            continue
        for step in _steps_from(st[0], st[2]):
            nxt, c2 = _after(st, step), cost + KEYS_SENT[step]
            if c2 < best.get(nxt, math.inf):
                best[nxt], n = c2, n + 1
                heapq.heappush(heap, (c2, n, nxt))
    raise AssertionError("every step can be taken from every scene")


def next_step(scene, todo, panels, room):
    """A step on a shortest way through the steps left (Alt+Left where the scene wanted is one
    back) that fits in room seconds before the cycle may switch: one still to take first, and of
    those the one that needs the most room (there is most just after a switch); None when none
    fits, and the cycle's switch is to be waited for: a detour would gain nothing."""
    state = (scene, todo, panels)
    fewest = keys_to_finish(state)
    fits = [st for st in _steps_from(scene, panels)
            if room >= ROOM[st] and KEYS_SENT[st] + keys_to_finish(_after(state, st)) == fewest]
    taken = lambda st: st == PANELS or (st, scene) in todo
    return min(fits, key=lambda st: (not taken(st), -ROOM[st], st), default=None)


class Laps:
    """The cycle's switches passed while steps are left. IDLE_LAPS of them in a row with no step
    taken between is a failure that says what each attempt since the last step saw."""

    def __init__(self, s, left):
        self.s, self.idle, self.left, self.notes = s, 0, left, []

    def note(self, what):
        self.notes.append("at %.2f s %s" % (time.monotonic() - self.s.t_spawn, what))

    def passed(self, left):
        """A switch of the cycle passed; left: what is still to take, as text."""
        self.idle = self.idle + 1 if left == self.left else 0
        if self.idle == 0:
            self.notes = self.notes[-1:]
        self.left = left
        if self.idle >= IDLE_LAPS:
            raise Failure("%d switches of the cycle in a row passed with no step taken; still to take: %s; "
                          "what the attempts saw: %s" % (self.idle, left, "; ".join(self.notes)))


def key_step(s, w, key):
    """Sends a scene key and watches for its effect: (the picture that shows it, or False when a
    look begun KEY_EFFECT s after the key still showed the old scene, or None when the watch
    reached the cycle's next possible switch first; the pictures taken; when the key was sent)."""
    label = "%s-from-%s" % (key, w.scene)
    sent = s.xc.key(key)
    pic, pics = w.changed(label, sent + KEY_EFFECT, w.cycle.lo)
    if pics[-1].t1 >= w.cycle.lo:
        return None, pics, sent
    return pic or False, pics, sent


def panels_step(s, w, c):
    """'t' in the tree scene, whose tinted background has no white or light grey while the panels'
    text has; then 't' again. Both keys are always sent, so the panels end hidden. Returns None
    when it checked, else (checking nothing) what it saw before the cycle may have switched."""
    base = w.look("panels-hidden").panel_share()
    sent = s.xc.key("t")
    shown, pics = w.until("panels-shown", lambda p: p.panel_share() > max(0.002, 10 * base), sent + KEY_EFFECT,
                          w.cycle.lo)
    cursor_shown = cursor_state(s, True, sent)
    top = shown.panel_share() if shown else base
    sent2 = s.xc.key("t")
    hidden, pics2 = w.until("panels-hidden-again", lambda p: p.panel_share() * 10 < top, sent2 + KEY_EFFECT,
                            w.cycle.lo)
    cursor_hidden = cursor_state(s, False, sent2)
    last = pics2[-1]
    if max(pics[-1].t1, last.t1) >= w.cycle.lo:
        return "the panels %s, %s by %.2f s, where the cycle may switch" % (
            "shown %.2f to %.2f s after 't'" % shown_after(pics, shown, sent) if shown else "not shown",
            "hidden again %.2f to %.2f s after the second" % shown_after(pics2, hidden, sent2) if hidden
            else "not hidden again", w.cycle.lo - s.t_spawn)
    c.expect(cursor_shown[0], "keys.t.cursor_shown",
             "cursor shown (%d opaque pixels) %.2f s after 't'" % (cursor_shown[1], cursor_shown[2]),
             "the cursor is still hidden %.1f s after 't'" % cursor_shown[2])
    c.expect(cursor_hidden[0], "keys.t.cursor_hidden_again", "cursor hidden %.2f s after the second 't'"
             % cursor_hidden[2], "the cursor still has %d opaque pixels %.1f s after the second 't'"
             % (cursor_hidden[1], cursor_hidden[2]))
    sh = (shown or pics[-1]).panel_share()
    when = lambda ps, p, t: "%.2f to %.2f s" % shown_after(ps, p, t) if p else "not within %.0f s" % KEY_EFFECT
    c.expect(shown is not None and hidden is not None, "keys.t.panels",
             "light-grey and white share: %.4f%% hidden, %.4f%% %s after 't', %.4f%% %s after the second 't'"
             % (100 * base, 100 * sh, when(pics, shown, sent), 100 * last.panel_share(), when(pics2, hidden, sent2)),
             "light-grey and white share %.4f%% before 't', %.4f%% after it (%s), %.4f%% after the second 't' "
             "(%s): the panels did not %s within %.0f s; %s"
             % (100 * base, 100 * sh, when(pics, shown, sent), 100 * last.panel_share(),
                when(pics2, hidden, sent2), "show" if shown is None else "go", KEY_EFFECT,
                describe(s, [pics[-1], last])))
    c.expect(last.scene == "tree", "keys.t.scene_kept", "still the tree: %s" % last.describe())
    return None


def watch_space(s):
    """Space while the track plays, and space again 1.5 s of sound into the silence; the sound they
    give is judged by check_space, after all the watching. Returns (the frames written when the
    first space was sent, when the second was, the first frame of sound after the silence)."""
    doing("space: pausing and resuming the track")
    s.wait_sound(max(2.0, s.now() + 0.5), "before space")  # a second of the track before the silence
    p_press = s.frames()
    s.xc.key("space")
    silence_at = wait_for("silence after space", lambda: _silence_after(s, p_press), KEY_EFFECT * 6, 0.2,
                          lambda: s.check_alive("after space"), lambda: _written_since(s, p_press, "silent"))
    # Let the pause last long enough to be told from a gap, then resume.
    s.wait_sound(silence_at / RATE + 1.5, "during the pause")
    p_resume_press = s.frames()
    s.xc.key("space")
    sound_at = wait_for("sound after the second space", lambda: _sound_after(s, p_resume_press),
                        KEY_EFFECT * 6, 0.2, lambda: s.check_alive("after the second space"),
                        lambda: _written_since(s, p_resume_press, "sounding"))
    s.wait_sound(sound_at / RATE + 1.2, "after resuming")
    return p_press, p_resume_press, sound_at


def check_space(s, c, ref, presses):
    """Space: the written sound turns to zeros; a second space resumes where the sound stopped. Both
    ends of the silence are found to the sample, and the second of sound on either side in the
    track, near where the first sound says it must be."""
    p_press, p_resume_press, sound_at = presses
    t0, r0 = first_above(s.read(0, p_press), 1e-3), first_above(ref, 1e-3)
    if t0 is None:
        c.fail("keys.space.pauses", "no sound in the %.2f s written before space" % (p_press / RATE))
        return
    base = p_press - RATE
    m = Pause(s.read(base, sound_at + RATE), base, ref, r0 - t0)
    if m.start is None:
        c.fail("keys.space.pauses", "no silence in the %.2f s written from 1 s before space"
               % ((sound_at + RATE - base) / RATE))
        return
    silent_s = (m.end - m.start) / RATE
    lag_pause, lag_resume = (m.start - p_press) / RATE, (m.end - p_resume_press) / RATE
    c.expect(silent_s >= 1.4 and 0 <= lag_pause < PAUSE_LAG and 0 <= lag_resume < PAUSE_LAG, "keys.space.pauses",
             "%.3f s of zeros from %.4f s: %.3f s of sound after space, and the music back %.3f s after the "
             "second" % (silent_s, m.start / RATE, lag_pause, lag_resume))
    if m.stopped_at is None:
        c.fail("keys.space.resumes", "the second before the silence is not the track within 1 s of %.3f s, where "
               "the first sound puts it (correlation there %.3f)"
               % ((m.start - RATE + r0 - t0) / RATE, m.corr_before))
    elif m.resumed_at is None:
        c.fail("keys.space.resumes", "the second after the silence is not the track within 1 s of %.4f s, where "
               "it stopped (correlation there %.3f)" % (m.stopped_at / RATE, m.corr_after))
    else:
        c.expect(abs(m.jump) < RATE // 20 and min(m.corr_before, m.corr_after) > 0.9, "keys.space.resumes",
                 "the track resumes at %.4f s, %+d frames from where it stopped (correlation %.4f before, %.4f "
                 "after)" % (m.resumed_at / RATE, m.jump, m.corr_before, m.corr_after))


def _first_block(s, start, silent):
    """First 480-frame block (aligned to the file) from frame start on that is silent (or holds
    sound), as a frame number; None when the written sound has none yet."""
    start -= start % 480
    end = s.frames()
    x = s.read(start, end)
    for i in range(0, len(x) - 479, 480):
        if (max(map(abs, x[i:i + 480])) <= SILENT) == silent:
            return start + i
    return None


def _written_since(s, p, kind):
    return "%.2f s of sound written since the key, no %s 10 ms block among them" % (
        (s.frames() - p) / RATE, kind)


def _silence_after(s, p):
    return _first_block(s, p + 480, True)


def _sound_after(s, p):
    return _first_block(s, p + 480, False)


def case_keys(args, c):
    """Space to pause and resume, while the track plays; then Alt+Right and Alt+Left from every
    scene and 't' for the panels and the cursor, each the shortest way from the scene shown, each
    where the 15-second cycle cannot switch during it; the cycle's own switches between steps are
    watched and checked too (keys do not restart its countdown). The sound is judged at the end."""
    s = Session(args, "keys", frame_clock=True)
    ref = decode_reference(args.track, s.dir)
    s.start_app()
    cycle = SceneCycle(s)
    w = SceneWatch(s, cycle)
    # Away from where the panels are placed, so that Alt+arrows reach the shell.
    s.xc.pointer(WIDTH - 200, HEIGHT // 2)
    w.settle("start")
    presses = watch_space(s)  # first: the steps can outlast the track on a loaded machine
    todo = {(k, scene) for k in SCENE_KEYS for scene in SCENES}
    panels, switches, keyed = True, 0, False

    def left():
        return "%s%s" % (", ".join("%s from %s" % kv for kv in sorted(todo)), ", the panels" if panels else "")

    laps = Laps(s, left())

    while todo or panels:
        doing("the key steps, %.1f s after the start, in %s; still to take: %s; %s" % (
            time.monotonic() - s.t_spawn, w.scene, left(), laps.notes[-1] if laps.notes else "no attempt yet"))
        if w.scene is None:
            # A step ran into a switch of the cycle: let the switch pass, then look again.
            sleep_until(s, cycle.window()[1] + KEY_EFFECT)
            cycle.advance()
            laps.passed(left())
            w.settle("after-the-cycle")
            continue
        room = cycle.room()
        step = next_step(w.scene, todo, panels, room)
        if step is None:
            laps.note("in %s, %.2f s before the cycle may switch: too little room for a step (a key needs %.1f s%s)"
                      % (w.scene, room, ROOM["alt+Right"], ", the panels %.1f s" % ROOM[PANELS] if panels else ""))
            switches += 1
            w.await_cycle(c, "keys.cycle.%d" % switches)
            laps.passed(left())
            keyed = False
            continue
        if step == PANELS:
            missed = panels_step(s, w, c)
            if missed:
                laps.note("in the tree: " + missed)
                w.scene = None
            else:
                panels, keyed = False, True
            continue
        old, want = w.scene, next_scene(w.scene, SCENE_KEYS[step])
        pic, pics, sent = key_step(s, w, step)
        if pic is None:
            laps.note("%s from %s: %s by %.2f s, where the cycle may switch" % (
                step, old, "no change" if pics[-1].scene == old else "%s shown" % pics[-1].scene,
                cycle.lo - s.t_spawn))
            w.scene = None
            continue
        keyed = True
        if pic:
            c.expect(pic.scene == want, "keys.%s.from_%s" % (step, old),
                     "%s to %s, shown %.2f to %.2f s after the key" % ((old, pic.scene) + shown_after(pics, pic, sent)),
                     "after %s expected %s, saw %s: %s" % (step, want, pic.scene, describe(s, pics[-3:])))
            w.scene, w.seen_at = pic.scene, pic.t0
        else:
            c.fail("keys.%s.from_%s" % (step, old), "after %s expected %s, saw %s in every look until %.2f s after "
                   "the key: %s" % (step, want, old, pics[-1].t0 - sent, describe(s, pics[-3:])))
        todo.discard((step, old))
    if keyed:
        # The countdown runs on through the keys: the next switch comes when it would have anyway.
        w.await_cycle(c, "keys.cycle.%d" % (switches + 1))
    # The analysis, after the watching.
    doing("checking the sound of space")
    check_space(s, c, ref, presses)
    sound_pace(s)
    info(cycle.frames.figures())
    s.check_alive("after the keys")


# ---------------------------------------------------------------------------------------------
# drops

class Standstills:
    """Samples the length of the written sound every few milliseconds and keeps each stretch in
    which it did not grow (between two samples that saw the same length, so a sampler held up by
    the machine can only make a standstill look shorter, never longer)."""

    def __init__(self, s):
        self.s, self.runs = s, []  # (first seen, last seen) of each length
        self._stop = threading.Event()
        self.thread = threading.Thread(target=self._sample, daemon=True)
        self.thread.start()

    def _sample(self):
        value = first = last = None
        while not self._stop.is_set():
            t, v = time.monotonic(), self.s.frames()
            if v != value:
                if value is not None:
                    self.runs.append((first, last))
                value, first = v, t
            last = t
            time.sleep(0.005)
        if value is not None:
            self.runs.append((first, last))

    def longest(self, t0, t1):
        """The longest standstill that overlaps [t0, t1]: (seconds, where it began)."""
        best = (0.0, t0)
        for a, b in list(self.runs):
            if b >= t0 and a <= t1 and b - a > best[0]:
                best = (b - a, a)
        return best

    def close(self, keep=False):
        self._stop.set()
        self.thread.join(5)
        return None


def drop_plays_from_start(s, c, name, paths, tone_a, tone_b, spans):
    """Drops paths (the first a two-tone file: one second of tone_a, then tone_b) and checks that
    the file plays from its start. Returns the frame where tone_b began, or None. Appends (name,
    monotonic start, end) of the drop to spans."""
    t_start, p_start = time.monotonic(), s.frames()
    doing("%s: dropping %s, %.1f s after the start" % (name, ", ".join(map(os.path.basename, paths)),
                                                       t_start - s.t_spawn))
    rc, err, took = s.xc.drop(s.args.xdnd_drop, paths, TITLE, DROP_TIMEOUT)
    p_done = s.frames()
    c.expect(rc == 0, name + ".finished", "XDND drop of %s finished in %.2f s" % (
        ", ".join(repr(os.path.basename(p)) for p in paths), took), "xdnd-drop exit %d: %s" % (rc, err))
    if rc != 0:
        s.check_alive("after the drop")
        return None
    found = poll(lambda: _tones(s, p_start, tone_a, tone_b), TONES_WAIT, 0.5,
                 lambda: s.check_alive("after a drop"))
    spans.append((name, t_start, time.monotonic()))
    if not found:
        a_at, _ = tone_then_tone(s.read(p_start, s.frames()), p_start, tone_a, tone_b)
        heard = "%d Hz from %.2f s" % (tone_a, a_at / RATE) if a_at is not None else "no %d Hz" % tone_a
        c.fail(name + ".plays_from_start", "no %d Hz then %d Hz within %.0f s of the drop at %.2f s: in the "
               "%.2f s written since, %s" % (tone_a, tone_b, TONES_WAIT, p_start / RATE,
                                            (s.frames() - p_start) / RATE, heard))
        return None
    a_at, b_at = found
    lag, first = (a_at - p_done) / RATE, (b_at - a_at) / RATE
    c.expect(lag < TRACK_START_LAG and abs(first - 1.0) < 0.06, name + ".plays_from_start",
             "%d Hz began %.3f s of sound after the drop finished and lasted %.3f s (the file's first "
             "second), then %d Hz" % (tone_a, lag, first, tone_b))
    return b_at


def _tones(s, start, tone_a, tone_b):
    end = min(s.frames(), start + int((TRACK_START_LAG + 8) * RATE))
    a_at, b_at = tone_then_tone(s.read(start, end), start, tone_a, tone_b)
    return (a_at, b_at) if b_at is not None else None


class TableRun:
    """What dropping the table of bad and hostile files showed: when each was dropped, the line
    each rejected file got, and how long drops and reports took."""

    def __init__(self):
        self.timeline = []  # (case, monotonic seconds at the drop, frame at the drop)
        self.end_reject = None  # the frame where the first 'survive' case was dropped
        self.reports = {}  # 'reject' case -> the line naming its file, or None
        self.unseen = {}  # 'reject' case without its line -> the program's last lines when the wait ended
        self.took_drop, self.took_report = [], []  # (seconds, case)


def drop_table(s, ordered):
    """Drops each case of the table in turn; a drop the window does not take is a Failure."""
    run, prev = TableRun(), "the good file"
    for name, files, expect in ordered:
        if expect == "survive" and run.end_reject is None:
            run.end_reject = s.frames()
        s.check_alive("after the drop of %s" % prev)
        before = len(s.lines_naming(files[0]))
        t0 = time.monotonic()
        doing("the table of drops: dropping %s, %.1f s after the start" % (name, t0 - s.t_spawn))
        run.timeline.append((name, t0, s.frames()))
        rc, err, took = s.xc.drop(s.args.xdnd_drop, files, TITLE, DROP_TIMEOUT)
        run.took_drop.append((took, name))
        if rc != 0:
            s.check_alive("after the drop of %s (or while taking that of %s)" % (prev, name))
            raise Failure("the window did not take the drop of %s (xdnd-drop %d: %s): the main loop may be "
                          "stuck since the drop of %s" % (name, rc, err, prev))
        if expect == "reject":
            wait = REPORT_WAIT if all(run.reports.values()) else 2.0
            lines = poll(lambda: s.lines_naming(files[0])[before:], wait, 0.05,
                         lambda: s.check_alive("after the drop of %s" % name))
            run.took_report.append((time.monotonic() - t0, name))
            run.reports[name] = lines[0].decode(errors="replace") if lines else None
            if not lines:
                run.unseen[name] = s.program_output(3)
        else:
            s.wait_sound(s.now() + 0.35, "after the drop of %s" % name)  # a moment to play, if it can
        prev = name
    s.check_alive("after the drop of %s" % prev)
    run.timeline.append(("the end of the table", time.monotonic(), s.frames()))
    return run


def check_table(s, c, ordered, run, b_at):
    """Each rejected file got its line and left the 1500 Hz tone untouched; each odd one left the
    program running."""
    problems = steady_tone_problems(s.read(b_at + RATE // 4, run.end_reject), b_at + RATE // 4, 1500,
                                    GAIN * 0.5)
    by_case = {}
    for frame, what in problems:
        owner = "before the first bad drop"
        for name, _, at in run.timeline:
            if at <= frame:
                owner = name
        by_case.setdefault(owner, []).append((frame, what))
    for name, files, expect in ordered:
        if expect == "survive":
            c.ok("drop.odd[%s]" % name, "the program kept running and took the next drop")
            continue
        wrong = by_case.get(name)
        line = run.reports[name]
        if line is None:
            c.fail("drop.bad[%s]" % name, "no line naming %s after the drop; the program's last lines "
                   "then:\n%s" % (files[0], run.unseen[name]))
        elif wrong:
            frame, what = wrong[0]
            c.fail("drop.bad[%s]" % name, "%d blocks of 10 ms wrong after it, the first at %.2f s: %s"
                   % (len(wrong), frame / RATE, what))
        else:
            c.ok("drop.bad[%s]" % name, "reported, the tone went on without a gap: %s" % line.strip()[:160])
    if "before the first bad drop" in by_case:
        frame, what = by_case["before the first bad drop"][0]
        c.fail("drop.good.steady", "the dropped tone is not steady at %.2f s: %s" % (frame / RATE, what))


def check_links(s, c, d, spans):
    """Each chained file dropped plays every link in order, at its pitch, for its length, from
    the first, and nothing is said about it. Appends (name, monotonic start, end) of each drop to
    spans."""
    for name, path, links in linked_files(d):
        label = "drop.links[%s]" % name
        t_start, p_start = time.monotonic(), s.frames()
        doing("%s: dropping %s, %.1f s after the start" % (label, os.path.basename(path), t_start - s.t_spawn))
        rc, err, took = s.xc.drop(s.args.xdnd_drop, [path], TITLE, DROP_TIMEOUT)
        p_done = s.frames()
        if rc != 0:
            s.check_alive("after the drop of %s" % name)
            c.fail(label, "the window did not take the drop (xdnd-drop %d: %s)" % (rc, err))
            continue
        # Listened to once all of it can have been written, not while it plays.
        seconds = sum(link[0] for link in links)
        s.wait_sound(p_done / RATE + TRACK_START_LAG + seconds + 0.3, "while %s plays" % name)
        spans.append((name, t_start, time.monotonic()))
        runs = tone_runs(s.read(p_start, s.frames()), p_start, [link[3] for link in links])
        heard = ", ".join("%d Hz for %.2f s" % (link[3], n / RATE) for (_, n), link in zip(runs, links))
        wanted = ", ".join("%d Hz for %.2f s" % (link[3], link[0]) for link in links)
        lag = (runs[0][0] - p_done) / RATE if runs else None
        said = s.lines_naming(path)
        c.expect(len(runs) == len(links) and lag < TRACK_START_LAG and not said
                 and all(abs(n / RATE - link[0]) < 0.06 for (_, n), link in zip(runs, links)), label,
                 "%s, from %.2f s after the drop" % (heard, lag or 0.0),
                 "wanted %s; heard %s%s%s" % (wanted, heard or "none of its tones",
                                              ", from %.2f s after the drop" % lag if runs else "",
                                              "; said: %s" % said[0].decode(errors="replace") if said else ""))


def check_flow(c, sampler, spans, run, quiet):
    """The written sound never stood still while a file was dropped; prints the figures.

    The disk driver writes a block, then sleeps a block's length, so a render thread held up (by a
    lock taken while a file opens, say) leaves the written sound standing still. A loaded machine
    makes every block a little late, which is no standstill."""
    sampler.close()
    stalls = sorted(((sampler.longest(t0, t1)[0], name) for name, t0, t1 in spans), reverse=True)
    timeline = run.timeline
    span = (timeline[-1][2] - timeline[0][2]) / RATE
    worst = ", ".join("%.3f s at %s" % st for st in stalls[:4])
    info("%.1f s of sound written in %.1f s of the table; the longest standstills: %s (before any drop: "
         "%.3f s)" % (span, timeline[-1][1] - timeline[0][1], worst, quiet[0]))
    took_drop, took_report = sorted(run.took_drop, reverse=True), sorted(run.took_report, reverse=True)
    info("drops took %.2f s at the median, the longest %.2f s (%s); rejections were reported %.2f s after "
         "the drop at the median, the latest %.2f s (%s)" % (
             took_drop[len(took_drop) // 2][0], took_drop[0][0], took_drop[0][1],
             took_report[len(took_report) // 2][0], took_report[0][0], took_report[0][1]))
    c.expect(stalls[0][0] < STANDSTILL, "drop.sound_flowed",
             "the written sound never stood still for %.1f s while a file was dropped" % STANDSTILL,
             "the written sound stood still for %.3f s while %s was dropped" % stalls[0])


def case_drops(args, c):
    """A good file dropped through XDND replaces the track from its start; then a table of bad and
    hostile files, each dropped in turn: those that are no audio are reported (a line naming the
    file) and leave the playing tone untouched; none stops the program or its sound. Then chained
    files, each of whose links is heard."""
    as_nobody = os.geteuid() == 0
    s = Session(args, "drops", as_nobody=as_nobody)
    d = os.path.join(s.dir, "drop files")
    os.makedirs(d)
    good_ogg = os.path.join(d, "Ton über Zeit 1.ogg")
    good_mp3 = os.path.join(d, "second tone.mp3")
    doing("making the files to drop")
    two_tone(good_ogg, 1000, 1500, 150)
    two_tone(good_mp3, 700, 1100, 60)
    listener = scratch(Listener())
    cases = hostile_files(d, good_ogg, good_mp3, listener.port)
    if as_nobody:
        info("the program runs as nobody (uid 65534), so the mode-000 file is really unreadable to it")
    else:
        info("the tests run as uid %d, so a mode-000 file is unreadable to the program as well"
             % os.geteuid())
    s.start_app()
    sampler = scratch(Standstills(s))
    s.wait_sound(2.0)
    c.expect(rms(s.read(s.frames() - RATE // 2, s.frames())) > 0.01, "drop.track_playing",
             "the embedded track plays before the drop")
    quiet = sampler.longest(s.t_window + 1.0, time.monotonic())
    spans = []  # (what was dropped, monotonic seconds from, to): where the sound must flow on
    b_at = drop_plays_from_start(s, c, "drop.good", [good_ogg], 1000, 1500, spans)
    if b_at is None:
        return

    # The table. 'reject' cases run first, while the 1500 Hz tone plays: it must go on untouched.
    ordered = [k for k in cases if k[2] == "reject"] + [k for k in cases if k[2] == "survive"]
    run = drop_table(s, ordered)
    spans += [(name, t0, t1) for (name, t0, _), (_, t1, _) in zip(run.timeline, run.timeline[1:])]
    doing("checking the sound of the table's drops")
    check_table(s, c, ordered, run, b_at)
    check_links(s, c, d, spans)

    # The program still plays a good file from its start, the first of several.
    drop_plays_from_start(s, c, "drop.several", [good_mp3, os.path.join(d, "notes.mp3"),
                                                 os.path.join(d, "folder.mp3")], 700, 1100, spans)
    listener.close()
    c.expect(listener.hits == 0, "drop.no_network", "no connection to the port named in the playlists",
             "%d connections to 127.0.0.1:%d" % (listener.hits, listener.port))
    check_finite(s, c)
    check_flow(c, sampler, spans, run, quiet)
    info("%d drops; the program's last lines:\n%s" % (len(cases) + 2 + len(LINKED), s.program_output(40)))
    s.check_alive("at the end")


CASES = {"tool": (case_tool, False), "run": (case_run, True), "startup": (case_startup, True),
         "keys": (case_keys, True), "drops": (case_drops, True)}
