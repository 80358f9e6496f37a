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


def channel(raw, which=0):
    """One channel of interleaved float32 stereo bytes, as floats."""
    a = array.array("f")
    a.frombytes(raw[: len(raw) // FRAME_BYTES * FRAME_BYTES])
    return a[which::2]


def dot(a, b):
    return sum(map(operator.mul, a, b))


def rms(a):
    return math.sqrt(dot(a, a) / len(a)) if len(a) else 0.0


def envelope(x, block):
    return [rms(x[i:i + block]) for i in range(0, len(x) - block + 1, block)]


def centred(v):
    m = sum(v) / len(v)
    return [e - m for e in v]


def normalised_corr(a, b):
    den = math.sqrt(dot(a, a) * dot(b, b))
    return dot(a, b) / den if den > 0 else 0.0


def locate(seg, ref, lo, hi):
    """Position p in [lo, hi] of ref where seg fits best: a search on 256-frame envelopes, then
    sample by sample around the best envelope matches. Returns (p, correlation at p)."""
    block = 256
    lo = max(0, lo)
    hi = min(hi, len(ref) - len(seg))
    if hi < lo:
        raise Failure("reference too short to place a %.1f s segment" % (len(seg) / RATE))
    es = centred(envelope(seg, block))
    n = len(es)
    er = envelope(ref[lo:hi + len(seg)], block)
    # es sums to zero, so its dot product with a window equals that with the window less its
    # mean; the window's spread comes from running sums.
    norm_s = math.sqrt(dot(es, es))
    sum_w = sum(er[:n])
    sq_w = dot(er[:n], er[:n])
    scores = []
    for k in range(0, max(1, len(er) - n + 1)):
        if k:
            sum_w += er[k + n - 1] - er[k - 1]
            sq_w += er[k + n - 1] ** 2 - er[k - 1] ** 2
        spread = math.sqrt(max(sq_w - sum_w * sum_w / n, 1e-30))
        scores.append(dot(es, er[k:k + n]) / (norm_s * spread) if norm_s > 0 else 0.0)
    # A synthesised track repeats its bars, so several envelope matches are tried sample by sample.
    candidates = []
    for k in sorted(range(len(scores)), key=scores.__getitem__, reverse=True):
        if all(abs(k - j) > 4 for j in candidates):
            candidates.append(k)
        if len(candidates) == 5:
            break
    fine_len = min(len(seg), 4096)
    s = seg[:fine_len]
    best, best_p = -2.0, lo
    for k in candidates:
        coarse = lo + k * block
        for p in range(max(lo, coarse - 2 * block), min(hi, coarse + 2 * block) + 1):
            c = normalised_corr(s, ref[p:p + fine_len])
            if c > best:
                best, best_p = c, p
    best = normalised_corr(seg, ref[best_p:best_p + len(seg)])
    return best_p, best


def first_above(x, threshold):
    """Index of the first sample whose magnitude exceeds threshold, or None."""
    return next((i for i, v in enumerate(x) if abs(v) > threshold), None)


def silent_runs(x, block=480):
    """[(start, end)] of the runs of whole blocks that are exactly silent (the paused player
    writes zeros), as sample indices into x."""
    runs, start, prev = [], None, None
    for i in range(0, len(x) - block + 1, block):
        if max(map(abs, x[i:i + block])) > 1e-6:
            continue
        if start is None or i != prev + block:
            if start is not None:
                runs.append((start, prev + block))
            start = i
        prev = i
    if start is not None:
        runs.append((start, prev + block))
    return runs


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
