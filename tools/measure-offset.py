#!/usr/bin/env python3
"""Audio-to-picture offset of the built VelmoApp, measured from outside the process.

Starts the program under its own Xvfb (1920x1080x24) with SDL's disk audio driver, turns on the
spectrum overlay (the panels' 't', then a click on "Display Spectrum"), drops a click track (one
short loud burst a second, silence between, made with sox) through tools/xdnd-drop, and then
samples, as fast as it can and with a timestamp each, the length of the file SDL writes and a
strip of the screen just above the overlay's resting line. The disk driver writes each block as
soon as the render thread has made it, so the file's length over time says when every written
sample appeared; the strip says when the overlay first rose for it. The offset of a click is the
second time minus the first; the script prints each one, the median and the spread. Every step
before the measurement waits for what it must see on the screen (the panel drawn, the box ticked,
the panel gone, the overlay moving), each with a deadline, so a loaded machine only makes it slower.
When the frame_clock preload library is given (built with the tests), the program's buffer swaps
are logged too: one swap is one frame, and one frame asks the monitor for one spectrum, so the
script also prints the frame and request rate over the measurement.

A measurement, not a test: nothing here passes or fails on the figure. It runs on the end-to-end
harness (tests/e2e: its failure type and waits, the X server, the user's tools and its connection
to the screen); standard library only besides. Exit status 0 when it measured, 1 when it could
not.

  tools/measure-offset.py [--app build/VelmoApp] [--xdnd-drop build/tools/xdnd-drop/xdnd-drop]
                          [--frame-clock build/tests/e2e/libframe_clock.so] [--clicks 40] [--keep DIR]
"""

import argparse
import array
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the harness's sources
# The end-to-end harness, imported from its folder.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))

from fixtures import sox
from harness import Failure, wait_for
from session import TITLE
from sound import FRAME_BYTES, RATE
from xserver import HEIGHT, WIDTH, Screen, XClient, Xvfb, spawn, stop

# The overlay's resting line (every value 0) is the bottom row; a value v lifts it to row
# (1 - v) * height - 1. The strip sits just above the resting line, so any lift of a few rows
# shows there, and below the red index markers' rows nothing else of the overlay is white.
STRIP_TOP, STRIP_ROWS = 1040, 36
CHECKBOX = (20, 162)  # "Display Spectrum", the sixth line of the first panel
# The first panel's body (its grey background, below the title bar) and the check box's square.
PANEL_BODY = (14, 40, 216, 160)
BOX = (16, 150, 24, 22)
STEP_TIMEOUT = 60.0  # seconds for each step before the measurement; generous for a loaded machine
CLICK_LEVEL = 0.05  # a written sample this loud (after the 0.9 output gain) is a click


BRIGHT = bytes(1 if v >= 200 else 0 for v in range(256))


def white_pixels(bgrx):
    """Pixels whose three channels are all bright: the overlay's white line, not its red markers
    and not the scenes' coloured sprites."""
    b = int.from_bytes(bgrx[0::4].translate(BRIGHT), "little")
    g = int.from_bytes(bgrx[1::4].translate(BRIGHT), "little")
    r = int.from_bytes(bgrx[2::4].translate(BRIGHT), "little")
    return (b & g & r).bit_count()


def panel_background_share(bgrx):
    """Share of pixels in the even grey of a panel's background (the scenes draw black, stars and
    colours there, never a flat grey)."""
    grey = n = 0
    for i in range(0, len(bgrx), 8):  # every second pixel is enough
        b, g, r = bgrx[i], bgrx[i + 1], bgrx[i + 2]
        n += 1
        if abs(r - g) < 12 and abs(g - b) < 12 and 50 <= r <= 120:
            grey += 1
    return grey / n if n else 0.0


def tick_pixels(bgrx):
    """Pixels of the check mark's saturated blue; the box's own frame, hovered or not, is darker."""
    return sum(1 for i in range(0, len(bgrx), 4) if bgrx[i] >= 200 and bgrx[i] >= bgrx[i + 2] + 100)


def wait_on_screen(what, measure, holds, screen, workdir, app):
    """Until holds(measure()); a deadline that passes leaves a screenshot, and the program's end
    fails at once."""
    last = []

    def probe():
        last[:] = [measure()]
        return holds(last[0])

    def alive():
        if app.poll() is not None:
            raise Failure("the program ended while waiting for %s (see %s/program.out)" % (what, workdir))

    try:
        wait_for(what, probe, STEP_TIMEOUT, 0.02, alive, lambda: "a measure of %r" % last[0])
    except Failure as e:
        if app.poll() is not None:
            raise
        name = "no-" + what.replace(" ", "-") + ".ppm"
        screen.save(os.path.join(workdir, name))
        raise Failure("%s (screenshot %s in %s)" % (e, name, workdir))


def make_click_track(path, clicks):
    """clicks seconds of 48 kHz stereo: a 5 ms burst of 2 kHz at 0.9 at the start of each second."""
    one = path + ".one.wav"
    sox("-n", "-r", RATE, "-c", 2, "-b", 16, one, "synth", 0.005, "sine", 2000, "vol", 0.9, "pad", 0, 0.995)
    sox(one, path, "repeat", clicks - 1)
    os.remove(one)


def audio_size(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def click_frames(path, from_frame, clicks):
    """Frames of the written sound where each click begins (left channel), after from_frame."""
    a = array.array("f")
    with open(path, "rb") as f:
        f.seek(from_frame * FRAME_BYTES)
        a.frombytes(f.read())
    left = a[0::2]
    found, i = [], 0
    while i < len(left) and len(found) < clicks:
        if abs(left[i]) >= CLICK_LEVEL:
            found.append(from_frame + i)
            i += RATE // 2  # the next click is a second later
        else:
            i += 1
    return found


def crossing(samples, value):
    """Midpoint between the last sample below value and the first at or above it, and the gap."""
    for k in range(1, len(samples)):
        if samples[k][1] >= value:
            if samples[k - 1][1] >= value:
                return None
            return (samples[k - 1][0] + samples[k][0]) / 2, samples[k][0] - samples[k - 1][0]
    return None


def start_app(args, xc, workdir):
    """The program on the display of xc with the disk driver writing to workdir/out.raw, once its
    window exists and its sound is being written."""
    audio = os.path.join(workdir, "out.raw")
    env = dict(xc.env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio, HOME=workdir,
               MESA_SHADER_CACHE_DISABLE="true")
    if args.frame_clock:
        env.update(LD_PRELOAD=args.frame_clock, VELMO_FRAME_LOG=os.path.join(workdir, "frames.log"))
    with open(os.path.join(workdir, "program.out"), "w") as out:
        app = spawn([args.app], env=env, cwd=workdir, stdout=out, stderr=subprocess.STDOUT)

    def alive():
        if app.poll() is not None:
            raise Failure("the program ended while starting (see %s/program.out)" % workdir)

    wait_for("a window titled %r with sound" % TITLE, lambda: xc.window_ids(TITLE) and audio_size(audio) > 0,
             STEP_TIMEOUT, 0.1, alive, lambda: "%s; %d bytes of sound written" % (xc.last, audio_size(audio)))
    return app


def overlay_on(xc, screen, workdir, app):
    """Shows the panels, ticks "Display Spectrum", hides the panels again, and waits until the
    overlay's line moves along the bottom of the screen (the embedded track is playing)."""
    xc.key("t")
    wait_on_screen("the panel", lambda: panel_background_share(screen.grab(*PANEL_BODY)), lambda v: v > 0.5,
                   screen, workdir, app)
    screen.save(os.path.join(workdir, "panels.ppm"))
    xc.run(["xdotool", "mousemove", str(CHECKBOX[0]), str(CHECKBOX[1]), "click", "1"])
    wait_on_screen("the tick in the box", lambda: tick_pixels(screen.grab(*BOX)), lambda v: v >= 10, screen,
                   workdir, app)
    xc.key("t")
    wait_on_screen("the panel hidden", lambda: panel_background_share(screen.grab(*PANEL_BODY)), lambda v: v < 0.1,
                   screen, workdir, app)
    wait_on_screen("the spectrum overlay",
                   lambda: max(white_pixels(screen.grab(0, HEIGHT - 80, WIDTH, 80)) for _ in range(5)),
                   lambda v: v >= 200, screen, workdir, app)


def sample(args, screen, audio, app):
    """Samples, for the clicks' length and a second, the written sound's length and the strip's
    white pixels, each with its own timestamp: (sizes, strip)."""
    sizes, strip = [], []
    end = time.monotonic() + args.clicks + 1.0
    while time.monotonic() < end:
        t0 = time.monotonic()
        sizes.append((t0, audio_size(audio)))
        pixels = screen.grab(0, STRIP_TOP, WIDTH, STRIP_ROWS)
        t1 = time.monotonic()
        strip.append(((t0 + t1) / 2, white_pixels(pixels)))
    if app.poll() is not None:
        raise Failure("the program ended during the measurement")
    return sizes, strip


def record(args, workdir):
    """Runs the program, turns the overlay on, drops the click track and samples: (frame of the
    drop, sizes, strip)."""
    xvfb = Xvfb(workdir)
    app = screen = xc = None
    try:
        xc = XClient(xvfb.display)
        audio = os.path.join(workdir, "out.raw")
        track = os.path.join(workdir, "clicks.wav")
        make_click_track(track, args.clicks)
        app = start_app(args, xc, workdir)
        screen = Screen(xvfb.display)
        overlay_on(xc, screen, workdir, app)
        drop_frame = audio_size(audio) // FRAME_BYTES
        rc, err, _ = xc.drop(args.xdnd_drop, [track], TITLE, 10)
        if rc != 0:
            raise Failure("xdnd-drop exit %d: %s" % (rc, err))
        sizes, strip = sample(args, screen, audio, app)
        screen.save(os.path.join(workdir, "last.ppm"))
        return drop_frame, sizes, strip
    finally:
        if screen:
            screen.close()
        if xc:
            xc.close()
        if app:
            stop(app, 5)
        xvfb.stop()


def swaps_during(args, workdir, strip):
    """The buffer swaps while the strip was sampled (the program writes its log out when it ends)."""
    frames_log = os.path.join(workdir, "frames.log")
    if not (args.frame_clock and os.path.exists(frames_log) and strip):
        return []
    with open(frames_log) as f:
        return [t / 1e9 for t in (int(line) for line in f if line.strip()) if strip[0][0] <= t / 1e9 <= strip[-1][0]]


def measure(args, workdir):
    drop_frame, sizes, strip = record(args, workdir)
    steps = [b[1] - a[1] for a, b in zip(sizes, sizes[1:]) if b[1] != a[1]]
    periods = [b[0] - a[0] for a, b in zip(strip, strip[1:])]
    onsets = click_frames(os.path.join(workdir, "out.raw"), drop_frame, args.clicks)
    offsets, uncertain = [], []
    restless = unseen = 0
    for frame in onsets:
        # The click has appeared in the written sound once the file holds its first sample.
        heard = crossing(sizes, (frame + 1) * FRAME_BYTES)
        if heard is None:
            continue
        t_audio, gap_a = heard
        # The overlay rests in the 0.3 s before the click (0 white pixels in the strip); the first
        # strip after that with the line lifted shows it.
        window = [s for s in strip if t_audio - 0.3 <= s[0] <= t_audio + 0.5]
        before = [n for t, n in window if t < t_audio - 0.05]
        if not before or max(before) > 0:
            restless += 1  # not at rest before this click: no clean onset
            continue
        seen = crossing([(t, 1 if n > 0 else 0) for t, n in window if t >= t_audio - 0.05], 1)
        if seen is None:
            unseen += 1  # the overlay never rose for it within half a second
            continue
        t_video, gap_v = seen
        offsets.append((t_video - t_audio) * 1000.0)
        uncertain.append((gap_a + gap_v) / 2 * 1000.0)
    return {"offsets": offsets, "uncertain": uncertain, "onsets": len(onsets), "steps": steps, "periods": periods,
            "restless": restless, "unseen": unseen, "swaps": swaps_during(args, workdir, strip)}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    repo = os.path.dirname(here)
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--app", default=os.path.join(repo, "build", "VelmoApp"))
    p.add_argument("--xdnd-drop", default=os.path.join(repo, "build", "tools", "xdnd-drop", "xdnd-drop"))
    p.add_argument("--frame-clock", default=os.path.join(repo, "build", "tests", "e2e", "libframe_clock.so"),
                   help="the preload library that logs buffer swaps; '' for none")
    p.add_argument("--clicks", type=int, default=40)
    p.add_argument("--keep", help="keep the sound, screenshots and program output in this directory")
    args = p.parse_args()
    args.app, args.xdnd_drop = os.path.abspath(args.app), os.path.abspath(args.xdnd_drop)
    if args.frame_clock:
        args.frame_clock = os.path.abspath(args.frame_clock)
        if not os.path.exists(args.frame_clock):
            print("%s is not built: no frame rate" % args.frame_clock, file=sys.stderr)
            args.frame_clock = ""
    for tool in ("Xvfb", "xdotool", "sox", "setpriv"):
        if not shutil.which(tool):
            print("%s is not installed (tools/install-deps.sh installs it)" % tool, file=sys.stderr)
            return 1
    for path in (args.app, args.xdnd_drop):
        if not os.access(path, os.X_OK):
            print("%s is not built" % path, file=sys.stderr)
            return 1
    workdir = tempfile.mkdtemp(prefix="velmo-offset-")
    try:
        r = measure(args, workdir)
    except Failure as e:
        print("measure-offset: %s" % e, file=sys.stderr)
        args.keep = args.keep or workdir + "-failed"
        r = None
    finally:
        if args.keep:
            shutil.rmtree(args.keep, ignore_errors=True)
            shutil.move(workdir, args.keep)
        else:
            shutil.rmtree(workdir, ignore_errors=True)
    if r is None:
        print("kept in %s" % args.keep, file=sys.stderr)
        return 1

    offsets = r["offsets"]
    print("clicks written: %d, measured: %d; overlay not at rest before: %d; never shown: %d"
          % (r["onsets"], len(offsets), r["restless"], r["unseen"]))
    if r["steps"]:
        print("written sound grew in steps of %d bytes (median; %d frames)"
              % (statistics.median(r["steps"]), statistics.median(r["steps"]) // FRAME_BYTES))
    if r["periods"]:
        print("screen sampled every %.2f ms (median), %.2f ms at the 99th percentile"
              % (statistics.median(r["periods"]) * 1000, sorted(r["periods"])[int(len(r["periods"]) * 0.99)] * 1000))
    swaps = r["swaps"]
    if len(swaps) >= 2:
        gaps = sorted(b - a for a, b in zip(swaps, swaps[1:]))
        print("frames (one spectrum request each): %.1f a second over %.1f s, median period %.2f ms, "
              "99th percentile %.2f ms" % ((len(swaps) - 1) / (swaps[-1] - swaps[0]), swaps[-1] - swaps[0],
                                           statistics.median(gaps) * 1000, gaps[int(len(gaps) * 0.99)] * 1000))
    if not offsets:
        print("no click could be measured", file=sys.stderr)
        return 1
    print("offsets (ms): " + " ".join("%.1f" % o for o in offsets))
    q = statistics.quantiles(offsets, n=4) if len(offsets) >= 2 else [offsets[0]] * 3
    print("audio-to-picture offset: median %.1f ms, interquartile %.1f..%.1f ms, min %.1f, max %.1f, "
          "sd %.1f ms; each within +/- %.1f ms (median sampling gap)"
          % (statistics.median(offsets), q[0], q[2], min(offsets), max(offsets),
             statistics.pstdev(offsets), statistics.median(r["uncertain"])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
