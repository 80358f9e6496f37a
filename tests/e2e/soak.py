#!/usr/bin/env python3
"""The soak run (tools/soak.sh; not a CTest case): the program for an hour (--duration) with the
embedded track, a dropped file every 3 minutes (good and bad in turn) and a key every 30 s;
resident memory every 10 s; frame times from the buffer swaps (frame_clock), each frame counted
for the scene the latest screenshot showed. Prints the memory slope after warm-up and the frame
times per scene, and keeps everything in a directory it prints.

  soak.py --duration SECONDS --app PATH --xdnd-drop PATH --frame-clock PATH --track MP3 --artifacts DIR

Depends on the modules beside it. Main thread only.
"""

import os
import shutil
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources

import harness
from fixtures import two_tone, write
from session import TITLE, Session
from xserver import HEIGHT, WIDTH

SAMPLE_EVERY = 10.0  # seconds between memory samples and screenshots
KEY_EVERY = 30.0
DROP_EVERY = 180.0
KEYS = ["space", "space", "t", "t", "alt+Right"]


def case_soak(args, c):
    duration = args.duration
    s = Session(args, "soak", frame_clock=True)
    d = os.path.join(s.dir, "drop files")
    os.makedirs(d)
    good = [shutil.copy(args.track, os.path.join(d, "track again.mp3")), os.path.join(d, "tone.ogg")]
    two_tone(good[1], 1000, 1500, 200)
    bad = [write(os.path.join(d, "notes.mp3"), b"words\n" * 100),
           write(os.path.join(d, "noise.ogg"), os.urandom(65536)),
           write(os.path.join(d, "empty.mp3"), b""), d]
    s.start_app()
    pid = s.app.pid
    t0 = time.monotonic()
    rss, scenes = [], []  # (seconds, MB), (monotonic seconds, scene)
    next_key, next_drop, next_sample = 0.0, DROP_EVERY, 0.0
    drops = 0
    s.xc.pointer(WIDTH - 200, HEIGHT // 2)
    while True:
        t = time.monotonic() - t0
        if t >= duration:
            break
        s.check_alive("during the soak at %.0f s" % t)
        if t >= next_sample:
            with open("/proc/%d/status" % pid) as f:
                kb = next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
            rss.append((t, kb / 1024.0))
            pic = s.capture("soak")
            scenes.append((pic.t0, pic.scene))
            next_sample += SAMPLE_EVERY
            # The written sound is no clock here; keep the disk usage of the file small.
            os.truncate(s.audio_path, 0)
        if t >= next_key:
            s.xc.key(KEYS[int(next_key / KEY_EVERY) % len(KEYS)])
            next_key += KEY_EVERY
        if t >= next_drop:
            paths = [good[(drops // 2) % 2]] if drops % 2 == 0 else [bad[(drops // 2) % len(bad)]]
            rc, err, _ = s.xc.drop(args.xdnd_drop, paths, TITLE, 30)
            if rc != 0:
                c.fail("soak.drop", "drop %d (%s) not taken: %s" % (drops, paths[0], err))
            drops += 1
            next_drop += DROP_EVERY
        time.sleep(0.2)
    s.check_alive("at the end of the soak")
    warm = [(t, m) for t, m in rss if t >= min(300.0, duration / 4)]
    n = len(warm)
    slope = 0.0
    if n >= 3:
        mt = sum(t for t, _ in warm) / n
        mm = sum(m for _, m in warm) / n
        slope = sum((t - mt) * (m - mm) for t, m in warm) / sum((t - mt) ** 2 for t, _ in warm) * 3600.0
    stamps = s.frame_times()
    per_scene = {}
    j = 0
    for a, b in zip(stamps, stamps[1:]):
        while j + 1 < len(scenes) and scenes[j + 1][0] <= a:
            j += 1
        if not scenes or scenes[j][0] > a:
            continue
        per_scene.setdefault(scenes[j][1], []).append((b - a) * 1e3)
    lines = ["soak: %.0f s, %d drops, %d frames" % (duration, drops, len(stamps)),
             "resident memory: %.1f MB at start, %.1f MB at the end, slope after warm-up %.2f MB/hour"
             % (rss[0][1], rss[-1][1], slope)]
    for scene, times in sorted(per_scene.items()):
        times.sort()
        q = lambda f: times[min(len(times) - 1, int(f * len(times)))]
        lines.append("frame time %-9s n=%6d median %6.2f ms  p99 %6.2f ms  max %7.2f ms"
                     % (scene, len(times), q(0.5), q(0.99), times[-1]))
    report = "\n".join(lines)
    with open(os.path.join(s.dir, "soak-report.txt"), "w") as f:
        f.write(report + "\n")
        f.write("".join("rss %.0f %.2f\n" % r for r in rss))
    harness.log(report)
    c.expect(slope < 1.0, "soak.memory", "resident memory slope %.2f MB/hour (target under 1)" % slope)
    args.keep = True


def _duration(ap):
    ap.add_argument("--duration", type=float, default=3600.0, help="seconds to run")


if __name__ == "__main__":
    harness.run_main({"soak": (case_soak, True)}, "The soak run of the built VelmoApp.", _duration)
