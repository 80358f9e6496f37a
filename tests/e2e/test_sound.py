#!/usr/bin/env python3
"""The harness's own measures of the written sound, tried on the embedded track as decoded, where
the true answer is known: locate() finds a stretch of the track at every position tried, to the
sample, when it is looked for up to a second away from where it is; Pause finds a pause's ends to
the sample and the track's jump across it, none when it resumes where it stopped.

  test_sound.py --track resources/init.mp3

Standard library only, with ffmpeg for the decoding (fixtures.decode_reference).
"""

import argparse
import array
import random
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ beside the sources

from fixtures import decode_reference
from sound import RATE, Pause, locate

TRACK = None  # the embedded track, decoded at the output gain; set in main()


def positions():
    """Every whole second of the track from 2 s to 116 s, and 60 positions drawn at random."""
    rng = random.Random(22)
    return list(range(2 * RATE, 117 * RATE, RATE)) + [rng.randrange(2 * RATE, 116 * RATE) for _ in range(60)]


def drift(p):
    """How far from the truth the expected position is: a different amount, up to 0.9 s either way,
    at each position (frames lost or written late on a loaded machine)."""
    return (p * 7919 % (2 * 43200 + 1)) - 43200


class Locate(unittest.TestCase):
    def test_every_second_of_the_track_is_found_where_it_is(self):
        missed = []
        for p in positions():
            seg = TRACK[p:p + RATE]
            found, corr = locate(seg, TRACK, p + drift(p))
            if found != p or corr < 0.9999:
                missed.append((p, found, corr))
        self.assertEqual(missed, [], "(true position, found, correlation) of the seconds not found")

    def test_a_quieter_or_louder_sound_is_found_as_well(self):
        # The track check's bounds on the level are 0.92 to 1.08 of the track's.
        for level in (0.92, 1.08):
            for p in positions()[::10]:
                seg = array.array("f", (v * level for v in TRACK[p:p + 4 * RATE]))
                self.assertEqual(locate(seg, TRACK, p + drift(p))[0], p, "level %.2f at frame %d" % (level, p))

    def test_a_stretch_that_is_not_near_is_not_found(self):
        p = 40 * RATE
        found, _ = locate(TRACK[p:p + RATE], TRACK, p + 3 * RATE)
        self.assertIsNone(found)


def written(p, pause, lead, skip=0):
    """The written sound of a pause at track frame p: two seconds of the track, `pause` frames of
    zeros, then the track from p + skip on. Returns (samples, the frame the first sample has,
    the offset the first sound would give) for a file whose sound began `lead` frames late."""
    x = TRACK[p - 2 * RATE:p] + array.array("f", bytes(4 * pause)) + TRACK[p + skip:p + skip + 2 * RATE]
    return x, p - 2 * RATE + lead, -lead


class PauseMeasure(unittest.TestCase):
    def test_every_pause_is_found_to_the_sample_and_resumes_where_it_stopped(self):
        wrong = []
        for p in positions():
            length = 72000 + p % 4801  # a second and a half, ending anywhere in a block
            x, base, offset = written(p, length, 8192)
            m = Pause(x, base, TRACK, offset + drift(p))
            got = (m.start - base, m.end - base, m.stopped_at, m.resumed_at, m.jump)
            if got != (2 * RATE, 2 * RATE + length, p, p, 0) or min(m.corr_before, m.corr_after) < 0.9999:
                wrong.append((p, got))
        self.assertEqual(wrong, [], "(pause at, (start, end, stopped, resumed, jump) measured)")

    def test_frames_skipped_or_repeated_across_the_pause_are_counted(self):
        for skip in (4800, 480, 1, -1, -480, -4800):
            for p in positions()[::15]:
                x, base, offset = written(p, 72000, 8192, skip)
                m = Pause(x, base, TRACK, offset + drift(p))
                self.assertEqual((m.stopped_at, m.resumed_at, m.jump), (p, p + skip, skip), "at frame %d" % p)

    def test_no_silence_is_no_pause(self):
        m = Pause(TRACK[10 * RATE:14 * RATE], 0, TRACK, 10 * RATE)
        self.assertEqual((m.start, m.jump), (None, None))


def main():
    global TRACK
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--track", required=True, help="the embedded track's source file")
    args, rest = ap.parse_known_args()
    work = tempfile.mkdtemp(prefix="velmo-sound-test-")
    try:
        TRACK = decode_reference(args.track, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
