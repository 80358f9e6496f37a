"""Screenshots of the root window (binary PPM, as ImageMagick's import writes them) and what they
show: which of the three scenes, and how much panel-like light grey there is.

Standard library only. A Picture is read whole when made and not changed after; any thread may
use one.
"""

import os

from harness import Failure

SCENES = ("galaxy", "tree", "triangles")  # the program's order, which the cycle and the keys follow


def next_scene(scene, step=1):
    return SCENES[(SCENES.index(scene) + step) % len(SCENES)]


def _ppm_header(data):
    """(width, height, max value, offset of the pixels) of a P6 file, or None."""
    parts, pos = [], 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        if end == pos:
            return None
        parts.append(data[pos:end])
        pos = end
    if parts[0] != b"P6":
        return None
    return int(parts[1]), int(parts[2]), int(parts[3]), pos + 1


def _statistics(data, start, w, h, step=4):
    """Colour statistics over every step-th pixel in each direction."""
    counts = {}
    n = pure = lit = neutral_light = 0
    for y in range(0, h, step):
        row = start + y * w * 3
        for i in range(row, row + w * 3, 3 * step):
            r, g, b = data[i], data[i + 1], data[i + 2]
            n += 1
            counts[(r, g, b)] = counts.get((r, g, b), 0) + 1
            hi = (r == 255) + (g == 255) + (b == 255)
            if hi + (r == 0) + (g == 0) + (b == 0) == 3 and 1 <= hi <= 2:
                pure += 1  # exactly red, green, blue, yellow, magenta or cyan: additive solid fills
            if max(r, g, b) > 24:
                lit += 1
            if min(r, g, b) >= 170 and max(r, g, b) - min(r, g, b) <= 24:
                neutral_light += 1  # white and light grey: panel text and frames
    top, top_n = max(counts.items(), key=lambda kv: kv[1])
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
    """A P6 screenshot's statistics and scene. t0 and t1 are the monotonic times before and after
    the capture: the screen was grabbed in between."""

    def __init__(self, path, t0=None, t1=None):
        self.path, self.t0, self.t1 = path, t0, t1
        with open(path, "rb") as f:
            data = f.read()
        header = _ppm_header(data)
        if not header or header[2] != 255:
            raise Failure("%s is not an 8-bit P6 picture" % path)
        w, h, _, start = header
        if len(data) < start + w * h * 3:
            raise Failure("%s is cut short" % path)
        # Only the statistics are kept: a picture is 6 MB, and a case takes dozens.
        self.stats = _statistics(data, start, w, h)
        self.scene = _classify(self.stats)

    def panel_share(self):
        """Share of white and light-grey pixels: panel text and frames."""
        return self.stats["neutral_light"]

    def describe(self):
        s = self.stats
        return "%s: %s (background %s over %.0f%%, pure colours %.2f%%, lit %.2f%%, light grey %.3f%%)" % (
            os.path.basename(self.path), self.scene, s["top"], 100 * s["top_frac"], 100 * s["pure"],
            100 * s["lit"], 100 * s["neutral_light"])
