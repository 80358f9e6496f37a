"""Signal maths over the sound the program writes: SDL's disk driver records the output device's
float32 stereo frames at 48 kHz, so a file of N bytes holds N / 8 frames since the device opened.

Standard library only. Pure functions over arrays of floats; any thread may call them.
"""

import array
import math
import operator

from harness import Failure

RATE = 48000  # the device rate the program opens: float32 stereo at 48 kHz
FRAME_BYTES = 8
GAIN = 0.9  # the output gain stage between the file player and the device
SILENT = 1e-6  # no louder than this is silence: the paused player writes zeros
MATCH = 0.15  # locate(): a written sample agrees with the track's within this share of it
PROBES = 48  # locate(): the most samples of a segment tried before correlating what is left


def channel(raw, which=0):
    """One channel of interleaved float32 stereo bytes, as floats."""
    a = array.array("f")
    a.frombytes(raw[: len(raw) // FRAME_BYTES * FRAME_BYTES])
    return a[which::2]


def dot(a, b):
    return sum(map(operator.mul, a, b))


def rms(a):
    return math.sqrt(dot(a, a) / len(a)) if len(a) else 0.0


def normalised_corr(a, b):
    den = math.sqrt(dot(a, a) * dot(b, b))
    return dot(a, b) / den if den > 0 else 0.0


def first_above(x, threshold):
    """Index of the first sample whose magnitude exceeds threshold, or None."""
    return next((i for i, v in enumerate(x) if abs(v) > threshold), None)


def locate(seg, ref, around, spread=RATE):
    """Where in ref, at most spread frames from position around, seg is found sample for sample:
    (position, normalised correlation there), or (None, the correlation at around) when no
    position there holds it.

    The program plays the decoded track sample for sample, at a level within the checks' bounds,
    so at the true position every sample of seg agrees with ref's, and one sample off most do
    not (the track is bright). Every position of the range is tried on seg's loudest sample, the
    positions left on the next loudest, and so on, each agreeing within MATCH; the best
    correlated of those left wins. Nothing is decided on the shape of the sound alone: the track
    repeats its bars, which is why only the range near the expected position is searched."""
    n = len(seg)
    lo, hi = max(0, around - spread), min(len(ref) - n, around + spread)
    if hi < lo:
        raise Failure("the track has no %.2f s at %.3f s to place a segment at" % (n / RATE, around / RATE))
    loudest = sorted(range(0, n, max(1, n // 4096)), key=lambda i: -abs(seg[i]))[:PROBES]
    left = None
    for k in loudest:
        v = seg[k]
        a, b = v - MATCH * abs(v) - SILENT, v + MATCH * abs(v) + SILENT
        if left is None:
            left = [lo + i for i, r in enumerate(ref[lo + k:hi + k + 1]) if a <= r <= b]
        else:
            left = [p for p in left if a <= ref[p + k] <= b]
        if len(left) <= 1:
            break
    if not left:
        at = min(max(around, lo), hi)
        return None, normalised_corr(seg, ref[at:at + n])
    # Only a quiet segment leaves more than one; the nearest are enough to choose from.
    scored = [(normalised_corr(seg, ref[p:p + n]), p) for p in sorted(left, key=lambda p: abs(p - around))[:16]]
    corr, p = max(scored)
    return p, corr


def silent_runs(x, block=480):
    """[(start, end)] of the runs of whole blocks that are silent (the paused player writes
    zeros), as sample indices into x."""
    runs, start, prev = [], None, None
    for i in range(0, len(x) - block + 1, block):
        if max(map(abs, x[i:i + block])) > SILENT:
            continue
        if start is None or i != prev + block:
            if start is not None:
                runs.append((start, prev + block))
            start = i
        prev = i
    if start is not None:
        runs.append((start, prev + block))
    return runs


def longest_silence(x):
    """The longest silence in x, to the sample: (its first index, the index after it), or None.
    Found in whole blocks, then each end followed sample by sample."""
    runs = silent_runs(x)
    if not runs:
        return None
    start, end = max(runs, key=lambda r: r[1] - r[0])
    while start > 0 and abs(x[start - 1]) <= SILENT:
        start -= 1
    while end < len(x) and abs(x[end]) <= SILENT:
        end += 1
    return start, end


class Pause:
    """The longest silence in written sound and where the track stood on either side of it.

    start, end: frames of the written sound where the silence begins and the sound comes back.
    stopped_at, resumed_at: positions in the track where the second of sound before the silence
    ends and the second after it begins (None when not found there); corr_before, corr_after:
    how well each second matches the track there. jump: frames of the track skipped (negative:
    repeated) across the silence; 0 as well when the frames between are the track's own silence.
    None when there is no silence, or a side was not found."""

    def __init__(self, x, base, ref, offset):
        """x: written sound whose first sample is frame base; ref: the track as decoded, at the
        output gain; offset: the track position minus the written frame, as the first sound gives
        it (frames the machine lost since then are searched for, up to a second)."""
        self.start = self.end = self.stopped_at = self.resumed_at = self.jump = None
        self.corr_before = self.corr_after = 0.0
        edges = longest_silence(x)
        if edges is None:
            return
        s, e = edges
        self.start, self.end = base + s, base + e
        before, after = x[max(0, s - RATE):s], x[e:e + RATE]
        if not before or not after:
            return
        p, self.corr_before = locate(before, ref, self.start - len(before) + offset)
        if p is None:
            return
        self.stopped_at = p + len(before)
        self.resumed_at, self.corr_after = locate(after, ref, self.stopped_at)
        if self.resumed_at is None:
            return
        self.jump = self.resumed_at - self.stopped_at
        if self.jump > 0 and max(map(abs, ref[self.stopped_at:self.resumed_at])) <= SILENT:
            self.jump = 0


class Tone:
    """Amplitude, phase and purity of one frequency, block by block. With a frequency that makes
    a whole number of cycles per block, the phase of a steady tone stays fixed from block to
    block, so a lost or repeated sample shows as a phase jump."""

    def __init__(self, freq, block=480):
        self.freq, self.block = freq, block
        w = 2 * math.pi * freq / RATE
        self.cos = array.array("f", (math.cos(w * n) for n in range(block)))
        self.sin = array.array("f", (math.sin(w * n) for n in range(block)))

    def blocks(self, x, start_frame=0):
        """Yields (frame, amplitude, phase, purity) per block; purity is the tone's share of the
        block's power. Blocks are aligned to multiples of the block length in the file, so that
        the phase of a steady tone is the same in every block."""
        b = self.block
        first = (-start_frame) % b
        for i in range(first, len(x) - b + 1, b):
            blk = x[i:i + b]
            c, s = dot(blk, self.cos), dot(blk, self.sin)
            power = dot(blk, blk) / b
            amp = 2 * math.hypot(c, s) / b
            purity = (amp * amp / 2) / power if power > 1e-12 else 0.0
            yield start_frame + i, amp, math.atan2(s, c), purity


def tone_then_tone(x, start_frame, tone_a, tone_b):
    """Where tone a, then tone b, begin in x (whose first sample is frame start_frame): (first
    frame of a, first frame of b after a), either None when not found."""
    ta, tb = Tone(tone_a), Tone(tone_b)
    a_at = None
    for (fa, _, _, pa), (_, _, _, pb) in zip(ta.blocks(x, start_frame), tb.blocks(x, start_frame)):
        if a_at is None and pa > 0.8:
            a_at = fa
        if a_at is not None and pb > 0.8:
            return a_at, fa
    return a_at, None


def tone_runs(x, start_frame, freqs):
    """Where the tones of freqs are heard in x (whose first sample is frame start_frame), one
    after another: [(first frame, frames)] of the run of blocks each holds, in order, ending
    with the first tone not heard within a few blocks of the one before it. A block is a tone's
    when the tone carries 80 % of its power."""
    tones = [Tone(f) for f in freqs]
    blocks = list(zip(*(t.blocks(x, start_frame) for t in tones)))
    runs, i, k = [], 0, 0
    while i < len(tones) and k < len(blocks):
        # The first tone may come anywhere; each later one must follow within 5 blocks.
        limit = len(blocks) if i == 0 else min(len(blocks), k + 5)
        while k < limit and blocks[k][i][3] <= 0.8:
            k += 1
        if k == limit:
            break
        first = k
        while k < len(blocks) and blocks[k][i][3] > 0.8:
            k += 1
        runs.append((blocks[first][i][0], (k - first) * tones[i].block))
        i += 1
    return runs


def steady_tone_problems(x, start_frame, freq, level):
    """Blocks where a steady tone of the given level is not what x holds: [(frame, what)] for a
    level off by more than 10 %, an impure block or a phase jump (samples lost or repeated)."""
    problems, prev_phase = [], None
    for frame, amp, phase, purity in Tone(freq).blocks(x, start_frame):
        what = None
        if amp < 0.9 * level or amp > 1.1 * level or purity < 0.9:
            what = "level %.3f (expected %.3f), purity %.2f" % (amp, level, purity)
        elif prev_phase is not None:
            jump = abs((phase - prev_phase + math.pi) % (2 * math.pi) - math.pi)
            if jump > 0.05:
                what = "phase jump %.3f rad (samples lost or repeated)" % jump
        if what:
            problems.append((frame, what))
        prev_phase = phase
    return problems


def scan_finite(path):
    """(samples, not finite, peak magnitude of the finite ones) of a float32 file."""
    bad, total, peak = 0, 0, 0.0
    with open(path, "rb") as f:
        while True:
            raw = f.read(1 << 20)
            if not raw:
                break
            a = array.array("f")
            a.frombytes(raw[: len(raw) // 4 * 4])
            total += len(a)
            if not math.isfinite(sum(a)):
                bad += sum(1 for v in a if not math.isfinite(v))
                a = array.array("f", (v for v in a if math.isfinite(v)))
            if a:
                peak = max(peak, max(a), -min(a))
    return total, bad, peak
