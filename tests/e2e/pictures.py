"""Screenshots of the root window (BGRX pixels, as the X server gives them) and what they show:
which of the three scenes, and how much panel-like light grey there is.

Standard library only. A Picture is made from the pixels and not changed after; any thread may
use one.
"""

import os
from collections import Counter

SCENES = ("galaxy", "tree", "triangles")  # the program's order, which the cycle and the keys follow


def next_scene(scene, step=1):
    return SCENES[(SCENES.index(scene) + step) % len(SCENES)]


def _statistics(bgrx, w, h, step=4):
    """Colour statistics over every step-th pixel in each direction of BGRX pixels, row after row."""
    pixels = memoryview(bgrx).cast("I")  # one 32-bit word a pixel: blue in the low byte
    counts = Counter()
    for y in range(0, h, step):
        counts.update(pixels[y * w:(y + 1) * w:step])  # counted in C: a look must be quick
    by_colour = Counter()
    for v, k in counts.items():
        by_colour[(v >> 16 & 255, v >> 8 & 255, v & 255)] += k  # the pad byte is no colour
    n = pure = lit = neutral_light = 0
    for (r, g, b), k in by_colour.items():
        n += k
        hi = (r == 255) + (g == 255) + (b == 255)
        if hi + (r == 0) + (g == 0) + (b == 0) == 3 and 1 <= hi <= 2:
            pure += k  # exactly red, green, blue, yellow, magenta or cyan: additive solid fills
        if max(r, g, b) > 24:
            lit += k
        if min(r, g, b) >= 170 and max(r, g, b) - min(r, g, b) <= 24:
            neutral_light += k  # white and light grey: panel text and frames
    top, top_n = by_colour.most_common(1)[0]
    return dict(n=n, top=top, top_frac=top_n / n, pure=pure / n, lit=lit / n, neutral_light=neutral_light / n)


def _classify(s):
    """galaxy: a black picture with coloured dots; tree: a uniform dark tinted background with
    light lines; triangles: solid red, green and blue regions (and their additive mixtures) on
    black. "black" (nothing drawn yet) and "unknown" name no scene."""
    r, g, b = s["top"]
    if max(r, g, b) <= 6 and s["top_frac"] > 0.3:
        if s["pure"] > 0.005:
            return "triangles"
        if s["lit"] > 0.0005:
            return "galaxy"
        return "black"
    if max(r, g, b) <= 60 and max(r, g, b) - min(r, g, b) >= 2 and s["top_frac"] > 0.3:
        return "tree"
    return "unknown"


class Picture:
    """A screenshot's statistics and scene. t0 and t1 are the monotonic times before and after the
    grab: the screen was taken in between. path names the file the screenshot is kept in, if it
    is kept."""

    def __init__(self, bgrx, width, height, path, t0, t1):
        self.path, self.t0, self.t1 = path, t0, t1
        # Only the statistics are kept: a picture is 8 MB, and a case takes hundreds.
        self.stats = _statistics(bgrx, width, height)
        self.scene = _classify(self.stats)

    def panel_share(self):
        """Share of white and light-grey pixels: panel text and frames."""
        return self.stats["neutral_light"]

    def describe(self):
        s = self.stats
        return "%s: %s (background %s over %.0f%%, pure colours %.2f%%, lit %.2f%%, light grey %.3f%%)" % (
            os.path.basename(self.path), self.scene, s["top"], 100 * s["top_frac"], 100 * s["pure"],
            100 * s["lit"], 100 * s["neutral_light"])
