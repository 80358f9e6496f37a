#!/usr/bin/env python3
"""End-to-end tests of the built VelmoApp, driven from outside the process as a user would.

Each case starts its own Xvfb (1920x1080x24) and the program with SDL's disk audio driver, then
checks only what the X server and the written sound show: the window, the cursor, screenshots of
the root window, keys sent with xdotool, files dropped through XDND by tools/xdnd-drop, and the
float32 stereo samples SDL writes to SDL_DISKAUDIOFILE in real time. The length of that file is
the program's clock: N bytes are N / 8 frames since the audio device opened.

Standard library only. Exit status: 0 passed, 1 failed (the reason printed, screenshots, audio and
the program's output kept in a directory that is printed), 77 when the program is not built.

  velmo_e2e.py CASE --app PATH --xdnd-drop PATH [--xdnd-probe PATH] --track MP3 --artifacts DIR
  CASE: tool | startup | keys | drops | soak (tools/soak.sh; not a CTest case)
"""

import argparse
import array
import ctypes
import ctypes.util
import math
import operator
import os
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time

RATE = 48000  # the device rate the program opens: float32 stereo at 48 kHz
FRAME_BYTES = 8
GAIN = 0.9  # the output gain stage
WIDTH, HEIGHT = 1920, 1080
SKIP = 77
SESSIONS = []  # every Session made, closed by main() whatever happens


class Failure(Exception):
    pass


def log(msg):
    print(msg, flush=True)


# ---------------------------------------------------------------------------------------------
# Signal helpers over plain float arrays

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
    sample by sample around the best envelope match. Returns (p, correlation at p)."""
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


# ---------------------------------------------------------------------------------------------
# The X server and the program

def need(tool):
    path = shutil.which(tool)
    if not path:
        raise Failure("%s is not installed (tools/install-deps.sh installs it)" % tool)
    return path


class Xvfb:
    def __init__(self, workdir):
        need("Xvfb")
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % (WIDTH, HEIGHT), "-nolisten", "tcp"],
            pass_fds=(w,), stdout=open(os.path.join(workdir, "xvfb.log"), "w"), stderr=subprocess.STDOUT)
        os.close(w)
        deadline = time.monotonic() + 15
        buf = b""
        while not buf.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(r, 64)
            if not chunk:
                break
            buf += chunk
        os.close(r)
        if not buf.strip():
            self.stop()
            raise Failure("Xvfb did not start (see xvfb.log)")
        self.display = ":" + buf.decode().strip()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()


class Session:
    """One Xvfb and one run of a program with the disk audio driver, in its own directory."""

    def __init__(self, args, name, as_nobody=False):
        self.args = args
        self.name = name
        self.dir = tempfile.mkdtemp(prefix="velmo-e2e-%s-" % name)
        os.chmod(self.dir, 0o755)
        self.audio_path = os.path.join(self.dir, "out.raw")
        self.shots = 0
        self.app = None
        self.x = None
        SESSIONS.append(self)
        self.x = Xvfb(self.dir)
        self.env = dict(os.environ, DISPLAY=self.x.display)
        self.env.pop("XAUTHORITY", None)
        self.as_nobody = as_nobody

    def start_app(self, argv=None, wait_window="VelmoApp"):
        home = os.path.join(self.dir, "home")
        os.makedirs(home, exist_ok=True)
        env = dict(self.env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio_path, HOME=home,
                   MESA_SHADER_CACHE_DISABLE="true")
        cmd = list(argv or [self.args.app])
        if self.as_nobody:
            # Root reads every file whatever its mode; run the program as nobody so that a file
            # without read permission is really unreadable to it.
            os.chmod(self.dir, 0o777)
            os.chmod(home, 0o777)
            cmd = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"] + cmd
        self.out = open(os.path.join(self.dir, "program.out"), "w")
        self.t_start = time.monotonic()
        self.app = subprocess.Popen(cmd, env=env, stdout=self.out, stderr=subprocess.STDOUT, cwd=self.dir)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            self.check_alive("while starting")
            if self.window_ids(wait_window) and os.path.exists(self.audio_path) and self.frames() > 0:
                return
            time.sleep(0.1)
        raise Failure("no window titled %r with sound after 30 s" % wait_window)

    def check_alive(self, when):
        if self.app is not None and self.app.poll() is not None:
            rc = self.app.returncode
            how = ("killed by signal %d (%s)" % (-rc, signal.Signals(-rc).name)) if rc < 0 else "exit status %d" % rc
            raise Failure("the program ended %s: %s; its output:\n%s" % (when, how, self.program_output(20)))

    def program_output(self, lines=None):
        self.out.flush()
        with open(os.path.join(self.dir, "program.out"), errors="replace") as f:
            text = f.read().splitlines()
        return "\n".join(text[-lines:] if lines else text)

    def run(self, cmd, timeout=20, check=True):
        r = subprocess.run(cmd, env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and r.returncode != 0:
            raise Failure("%s failed (%d): %s" % (" ".join(cmd), r.returncode, r.stderr.strip()))
        return r

    def window_ids(self, title="VelmoApp"):
        r = self.run(["xdotool", "search", "--name", "^%s$" % title], check=False)
        return [int(w) for w in r.stdout.split()]

    # -- sound ---------------------------------------------------------------------------------
    def frames(self):
        try:
            return os.path.getsize(self.audio_path) // FRAME_BYTES
        except OSError:
            return 0

    def now(self):
        """The program's audio clock, in seconds of sound written."""
        return self.frames() / RATE

    def wait_until(self, seconds, what=""):
        deadline = time.monotonic() + (seconds - self.now()) * 2 + 10
        while self.now() < seconds:
            self.check_alive(what or "while waiting")
            if time.monotonic() > deadline:
                raise Failure("the written sound stalled at %.2f s (waiting for %.2f s)" % (self.now(), seconds))
            time.sleep(0.02)

    def read(self, start, end, channel=0):
        """Frames [start, end) of one channel as floats."""
        with open(self.audio_path, "rb") as f:
            f.seek(start * FRAME_BYTES)
            raw = f.read(max(0, end - start) * FRAME_BYTES)
        a = array.array("f")
        a.frombytes(raw[: len(raw) // FRAME_BYTES * FRAME_BYTES])
        return a[channel::2]

    # -- the X server ----------------------------------------------------------------------------
    def key(self, *keys):
        self.run(["xdotool", "key", "--clearmodifiers"] + list(keys))

    def pointer(self, x, y):
        self.run(["xdotool", "mousemove", str(x), str(y)])

    def screenshot(self, label):
        self.shots += 1
        path = os.path.join(self.dir, "%02d-%s.ppm" % (self.shots, label))
        self.run(["import", "-window", "root", "-depth", "8", "ppm:" + path], timeout=30)
        return Picture(path)

    def drop(self, paths, timeout=10):
        """Drops the paths through XDND; a drop that the window does not finish is a failure."""
        r = self.run([self.args.xdnd_drop, "--timeout", str(timeout), "--name", "VelmoApp"] + list(paths),
                     timeout=timeout + 5, check=False)
        return r.returncode, r.stderr.strip()

    def close(self, keep):
        if self.app is not None and self.app.poll() is None:
            self.app.terminate()
            try:
                self.app.wait(5)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait()
        if self.x is not None:
            self.x.stop()
        if keep:
            dest = os.path.join(self.args.artifacts, self.name)
            shutil.rmtree(dest, ignore_errors=True)
            os.makedirs(self.args.artifacts, exist_ok=True)
            shutil.move(self.dir, dest)
            for root, dirs, files in os.walk(dest):
                for n in dirs + files:
                    p = os.path.join(root, n)
                    if not os.path.islink(p):
                        os.chmod(p, 0o755 if os.path.isdir(p) else 0o644)
            return dest
        subprocess.run(["chmod", "-R", "u+rwX", self.dir])
        shutil.rmtree(self.dir, ignore_errors=True)
        return None


# ---------------------------------------------------------------------------------------------
# Screenshots

class Picture:
    """A P6 screenshot, sampled every fourth pixel in each direction for the statistics."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            data = f.read()
        parts, pos = [], 0
        while len(parts) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos)
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            parts.append(data[pos:end])
            pos = end
        pos += 1
        if parts[0] != b"P6" or int(parts[3]) != 255:
            raise Failure("%s is not an 8-bit P6 picture" % path)
        self.w, self.h = int(parts[1]), int(parts[2])
        self.px = data[pos:]
        self._stats = None

    def pixels(self, step=4, box=None):
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        px, w = self.px, self.w
        for y in range(y0, y1, step):
            row = y * w * 3
            for x in range(x0, x1, step):
                i = row + x * 3
                yield px[i], px[i + 1], px[i + 2]

    def stats(self):
        if self._stats:
            return self._stats
        counts = {}
        n = pure = lit = neutral_light = 0
        for r, g, b in self.pixels():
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
        self._stats = dict(n=n, top=top, top_frac=top_n / n, pure=pure / n, lit=lit / n,
                           neutral_light=neutral_light / n)
        return self._stats

    def scene(self):
        """galaxy: a black picture with coloured dots; tree: a uniform dark tinted background with
        light lines; triangles: solid red, green and blue regions (and their additive mixtures)
        on black."""
        s = self.stats()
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

    def describe(self):
        s = self.stats()
        return "%s (background %s over %.0f%%, pure colours %.2f%%, lit %.2f%%, light grey %.3f%%)" % (
            os.path.basename(self.path), s["top"], 100 * s["top_frac"], 100 * s["pure"], 100 * s["lit"],
            100 * s["neutral_light"])


# ---------------------------------------------------------------------------------------------
# The cursor, through XFixes: the image the server shows for the pointer where it is

class XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def cursor_opaque_pixels(display):
    """Number of pixels of the current cursor image that are not fully transparent."""
    try:
        x11 = ctypes.CDLL("libX11.so.6")
        xfixes = ctypes.CDLL("libXfixes.so.3")
    except OSError as e:
        raise Failure("cannot load libX11/libXfixes to read the cursor: %s" % e)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(XFixesCursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise Failure("cannot open display %s to read the cursor" % display)
    try:
        a, b = ctypes.c_int(), ctypes.c_int()
        if not xfixes.XFixesQueryExtension(dpy, ctypes.byref(a), ctypes.byref(b)):
            raise Failure("the X server has no XFixes extension")
        a.value, b.value = 5, 0
        xfixes.XFixesQueryVersion(dpy, ctypes.byref(a), ctypes.byref(b))
        img = xfixes.XFixesGetCursorImage(dpy)
        if not img:
            raise Failure("XFixesGetCursorImage failed")
        c = img.contents
        opaque = sum(1 for i in range(c.width * c.height) if (c.pixels[i] >> 24) & 0xFF)
        x11.XFree(img)
        return opaque
    finally:
        x11.XCloseDisplay(dpy)


# ---------------------------------------------------------------------------------------------
# Test files

def run_tool(cmd):
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        raise Failure("%s failed: %s" % (" ".join(cmd), r.stderr.strip()[-500:]))


def sox(*args):
    run_tool([need("sox")] + [str(a) for a in args])


def decode_reference(track, workdir):
    """The embedded track decoded independently (ffmpeg, resampled to the device rate), left
    channel, at the level of the output gain."""
    raw = os.path.join(workdir, "reference.f32")
    run_tool([need("ffmpeg"), "-nostdin", "-loglevel", "error", "-y", "-i", track, "-f", "f32le", "-ac", "2",
              "-ar", str(RATE), raw])
    a = array.array("f")
    with open(raw, "rb") as f:
        a.frombytes(f.read())
    os.remove(raw)
    return array.array("f", map(GAIN.__mul__, a[0::2]))


def two_tone(path, first_hz, then_hz, seconds, rate=44100, fmt=None):
    """One second of first_hz, then then_hz to the end, at half of full scale, both channels."""
    base = path + ".parts"
    os.makedirs(base, exist_ok=True)
    a, b = os.path.join(base, "a.wav"), os.path.join(base, "b.wav")
    sox("-n", "-r", rate, "-c", 2, "-b", 16, a, "synth", 1.0, "sine", first_hz, "vol", 0.5)
    sox("-n", "-r", rate, "-c", 2, "-b", 16, b, "synth", seconds - 1.0, "sine", then_hz, "vol", 0.5)
    out = ([] if fmt is None else ["-t", fmt])
    extra = ["-C", "6"] if path.endswith(".ogg") else (["-C", "192"] if path.endswith(".mp3") else [])
    sox(a, b, *out, *extra, path)
    shutil.rmtree(base)


def wav_header(rate, channels, bits, data_len, fmt_tag=1, riff_len=None, fmt_extra=b""):
    block = channels * bits // 8 if channels and bits else 0
    fmt = struct.pack("<HHIIHH", fmt_tag, channels & 0xFFFF, rate & 0xFFFFFFFF,
                      (rate * block) & 0xFFFFFFFF, block & 0xFFFF, bits & 0xFFFF) + fmt_extra
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", data_len & 0xFFFFFFFF)
    return b"RIFF" + struct.pack("<I", (riff_len if riff_len is not None else 4 + len(body) - 4 + data_len)
                                 & 0xFFFFFFFF) + body


def pcm16(seconds, rate, channels, freq=440.0):
    n = int(seconds * rate)
    return b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * freq * i / rate))) * channels
                    for i in range(n))


def write(path, data, mode=None):
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)
    return path


# ---------------------------------------------------------------------------------------------
# Checks

class Checks:
    def __init__(self):
        self.failed = []

    def ok(self, name, detail=""):
        log("ok   %s%s" % (name, (": " + detail) if detail else ""))

    def fail(self, name, reason):
        self.failed.append(name)
        log("FAIL %s: %s" % (name, reason))

    def expect(self, cond, name, detail, reason=None):
        if cond:
            self.ok(name, detail)
        else:
            self.fail(name, reason or detail)
        return cond


def check_window(s, c):
    ids = s.window_ids()
    geoms = []
    for w in ids:
        info = s.run(["xwininfo", "-id", str(w)]).stdout
        fields = {}
        for line in info.splitlines():
            if ":" in line:
                k, v = line.split(":", 1)
                fields[k.strip()] = v.strip()
        geoms.append((w, fields.get("Absolute upper-left X"), fields.get("Absolute upper-left Y"),
                      fields.get("Width"), fields.get("Height"), fields.get("Map State")))
    viewable = [g for g in geoms if g[5] == "IsViewable"]
    c.expect(len(viewable) == 1, "window.title", "one viewable window titled \"VelmoApp\"",
             "windows titled VelmoApp: %s" % geoms)
    if viewable:
        w, x, y, wd, ht, _ = viewable[0]
        c.expect((x, y, wd, ht) == ("0", "0", str(WIDTH), str(HEIGHT)), "window.fullscreen",
                 "%sx%s at (%s, %s)" % (wd, ht, x, y))
        state = s.run(["xprop", "-id", str(w), "_NET_WM_STATE"], check=False).stdout.strip()
        log("info window state: %s" % state)


def check_cursor(s, c, visible, name):
    s.pointer(WIDTH // 2, HEIGHT // 2)
    time.sleep(0.2)
    opaque = cursor_opaque_pixels(s.x.display)
    if visible:
        c.expect(opaque > 0, name, "cursor shown (%d opaque pixels)" % opaque, "cursor is hidden")
    else:
        c.expect(opaque == 0, name, "cursor hidden", "cursor has %d opaque pixels" % opaque)


def first_sound(s, limit_s=10.0, threshold=1e-3):
    end = int(limit_s * RATE)
    x = s.read(0, end)
    for i, v in enumerate(x):
        if abs(v) > threshold:
            return i
    return None


def check_track(s, c, ref, name="sound.track"):
    """The written sound is the embedded track from its start, at the output gain."""
    t0 = first_sound(s)
    if t0 is None:
        c.fail(name, "no sound in the first 10 s written")
        return
    r0 = next(i for i, v in enumerate(ref) if abs(v) > 1e-3)
    seg_at = t0 + 2 * RATE
    s.wait_until((seg_at + 4 * RATE) / RATE + 0.2)
    seg = s.read(seg_at, seg_at + 4 * RATE)
    p, corr = locate(seg, ref, 0, 10 * RATE)
    level = rms(seg) / rms(ref[p:p + len(seg)])
    expected = r0 + 2 * RATE
    c.expect(corr >= 0.9 and 0.92 <= level <= 1.08 and abs(p - expected) <= RATE // 20, name,
             "4 s from 2 s after the first sound (%.3f s) match the track at %.3f s (expected %.3f s): "
             "correlation %.4f, level %.3f of 0.9 x track" % (t0 / RATE, p / RATE, expected / RATE, corr, level))


def check_no_nonfinite(s, c, name="sound.finite"):
    bad, total, peak = 0, 0, 0.0
    with open(s.audio_path, "rb") as f:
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
    c.expect(bad == 0, name, "%d samples written, peak %.3f, none NaN or infinite" % (total, peak),
             "%d of %d samples are NaN or infinite" % (bad, total))


# ---------------------------------------------------------------------------------------------
# Cases

def case_tool(args, c):
    """xdnd-drop against a bare SDL window: every name arrives byte for byte."""
    s = Session(args, "tool")
    if True:
        names = ["plain.mp3", "with space.ogg", "ümlaut ünd 日本語.wav", "100% #1?&=+;.mp3", "new\nline.mp3",
                 "tab\there'\"quote.mp3"]
        d = os.path.join(s.dir, "files dir ß")
        os.makedirs(d)
        paths = [write(os.path.join(d, n), b"x") for n in names]
        probe = subprocess.Popen([args.xdnd_probe, "--drops", "2"], env=dict(s.env, SDL_AUDIODRIVER="dummy"),
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if probe.stdout.readline().strip() != b"ready":
            raise Failure("xdnd-probe did not start")
        rc1 = s.run([args.xdnd_drop, "--name", "xdnd-probe"] + paths[:3], check=False)
        rc2 = s.run([args.xdnd_drop, "--at", "100", "100"] + paths[3:], check=False)
        out, _ = probe.communicate(timeout=15)
        got = [bytes.fromhex(line.split()[1]).decode() for line in out.decode().splitlines()
               if line.startswith("drop ")]
        c.expect(rc1.returncode == 0 and rc2.returncode == 0, "xdnd.finished", "both drops finished",
                 "xdnd-drop: %s / %s" % (rc1.stderr.strip(), rc2.stderr.strip()))
        c.expect(got == paths, "xdnd.names", "%d names arrived byte for byte" % len(got), "sent %r, got %r" % (paths, got))
        rc = s.run([args.xdnd_drop, "--timeout", "1", "--name", "no such window", paths[0]], check=False)
        c.expect(rc.returncode == 2, "xdnd.no_target", "no window: exit 2 (%s)" % rc.stderr.strip())


def case_startup(args, c):
    """Window, cursor and sound at start; then the 15-second cycle from screenshots."""
    ref = decode_reference(args.track, tempfile.gettempdir())
    s = Session(args, "startup")
    s.start_app()
    s.wait_until(1.0)
    check_window(s, c)
    check_cursor(s, c, False, "cursor.hidden_at_start")
    t1, f1 = time.monotonic(), s.frames()
    time.sleep(3.0)
    t2, f2 = time.monotonic(), s.frames()
    rate = (f2 - f1) * FRAME_BYTES / (t2 - t1)
    c.expect(abs(rate / (RATE * FRAME_BYTES) - 1) < 0.1, "sound.pace",
             "%.0f bytes/s written (float32 stereo at %d Hz is %d)" % (rate, RATE, RATE * FRAME_BYTES))
    for at, want in ((5.0, "galaxy"), (20.0, "tree"), (35.0, "triangles"), (50.0, "galaxy")):
        s.wait_until(at)
        pics = []
        for attempt in range(3):
            pics.append(s.screenshot("t%02d-%s" % (at, want)))
            if pics[-1].scene() == want:
                break
            time.sleep(0.7)
        got = pics[-1].scene()
        c.expect(got == want, "cycle.%02ds" % at, "%s at %.1f s: %s" % (got, s.now(), pics[-1].describe()),
                 "expected %s at %.0f s, saw %s: %s" % (want, at, got, "; ".join(p.describe() for p in pics)))
        if ref is not None:
            check_track(s, c, ref)
            ref = None
    check_no_nonfinite(s, c)
    s.check_alive("at the end")


def settle_scene(s, label, want, tries=4):
    pics = []
    for _ in range(tries):
        time.sleep(0.25)
        pics.append(s.screenshot(label))
        if pics[-1].scene() == want:
            break
    return pics


def case_keys(args, c):
    """Alt+Right and Alt+Left step the scenes, 't' shows and hides panels and cursor, space pauses
    and resumes the sound where it stopped."""
    ref = decode_reference(args.track, tempfile.gettempdir())
    s = Session(args, "keys")
    s.start_app()
    s.wait_until(2.0)
    # Away from where panels are placed, so that Alt+arrows reach the shell.
    s.pointer(WIDTH - 200, HEIGHT // 2)
    steps = [(None, "galaxy"), ("alt+Right", "tree"), ("alt+Right", "triangles"), ("alt+Right", "galaxy"),
             ("alt+Left", "triangles"), ("alt+Left", "tree")]
    for k, want in steps:
        if k:
            s.key(k)
        pics = settle_scene(s, "key-%s" % want, want)
        got = pics[-1].scene()
        c.expect(got == want, "keys.%s" % (k or "start"), "%s: %s" % (got, pics[-1].describe()),
                 "after %s expected %s, saw %s: %s" % (k, want, got, "; ".join(p.describe() for p in pics)))
    if s.now() > 14.0:
        c.fail("keys.timing", "scene keys took until %.1f s; the automatic switch at 15 s would confuse what "
               "follows" % s.now())
    # 't' in the tree scene: its tinted background has no white or light grey, the panels' text has.
    before = s.screenshot("panels-hidden").stats()["neutral_light"]
    s.key("t")
    time.sleep(0.4)
    shown = s.screenshot("panels-shown")
    check_cursor(s, c, True, "keys.t.cursor_shown")
    s.key("t")
    time.sleep(0.4)
    hidden = s.screenshot("panels-hidden-again")
    check_cursor(s, c, False, "keys.t.cursor_hidden_again")
    sh, hd = shown.stats()["neutral_light"], hidden.stats()["neutral_light"]
    c.expect(sh > 0.002 and sh > 10 * max(before, hd, 1e-5), "keys.t.panels",
             "light-grey and white share: %.4f%% hidden, %.4f%% after 't', %.4f%% after the second 't'"
             % (100 * before, 100 * sh, 100 * hd))
    c.expect(hidden.scene() == "tree", "keys.t.scene_kept",
             "still the tree: %s" % hidden.describe())
    # Space: the file keeps growing with zeros, a second space resumes where the sound stopped.
    s.wait_until(s.now() + 0.5)
    p_press = s.frames()
    s.key("space")
    time.sleep(2.0)
    p_resume_press = s.frames()
    s.key("space")
    s.wait_until(p_resume_press / RATE + 2.5, "after resuming")
    x = s.read(p_press - RATE, p_resume_press + 2 * RATE)
    base = p_press - RATE
    quiet = [i for i in range(0, len(x) - 480, 480) if max(map(abs, x[i:i + 480])) <= 1e-6]
    runs, start, prev = [], None, None
    for i in quiet:
        if start is None or i != prev + 480:
            if start is not None:
                runs.append((start, prev + 480))
            start = i
        prev = i
    if start is not None:
        runs.append((start, prev + 480))
    longest = max(runs, key=lambda r: r[1] - r[0], default=(0, 0))
    silent_s = (longest[1] - longest[0]) / RATE
    pause_at = (base + longest[0]) / RATE
    c.expect(silent_s >= 1.5 and abs(pause_at - p_press / RATE) < 0.35, "keys.space.pauses",
             "%.2f s of zeros from %.2f s (space at %.2f s)" % (silent_s, pause_at, p_press / RATE))
    if silent_s > 0:
        before_seg = s.read(base + longest[0] - RATE, base + longest[0])
        after_seg = s.read(base + longest[1], base + longest[1] + RATE)
        pb, cb = locate(before_seg, ref, 0, int(p_press + 5 * RATE))
        pa, ca = locate(after_seg, ref, pb, pb + 3 * RATE)
        jump = (pa - (pb + RATE)) / RATE
        c.expect(ca > 0.9 and cb > 0.9 and abs(jump) < 0.05, "keys.space.resumes",
                 "sound resumes at track %.3f s, where it stopped at %.3f s (correlation %.3f / %.3f)"
                 % (pa / RATE, (pb + RATE) / RATE, cb, ca))
    s.check_alive("after the keys")


def hostile_files(d, good_ogg, good_mp3):
    """(name, paths, expectation): 'reject' must leave the playing tone untouched; 'survive' may
    play (the file is audio of a kind) but must not stop the program or its sound."""
    rnd = os.urandom  # fresh bytes every run; the files are kept on failure
    cases = []

    def add(name, files, expect):
        cases.append((name, files, expect))

    def f(name, data, mode=None):
        return write(os.path.join(d, name), data, mode)

    good = open(good_mp3, "rb").read()
    good_o = open(good_ogg, "rb").read()
    add("empty .mp3", [f("empty.mp3", b"")], "reject")
    add("empty .ogg", [f("empty.ogg", b"")], "reject")
    add("text renamed .mp3", [f("notes.mp3", b"Not music, just words.\n" * 40)], "reject")
    add("text renamed .ogg", [f("notes.ogg", b"Not music, just words.\n" * 40)], "reject")
    add("m3u playlist renamed .mp3", [f("list.mp3", ("#EXTM3U\n#EXTINF:1,x\n%s\nhttp://127.0.0.1:%s/x.mp3\n"
                                                     % (good_mp3, "PORT")).encode())], "reject")
    add("m3u8 (HLS) playlist renamed .mp3",
        [f("hls.mp3", ("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:PORT/seg.ts\n"
                       "#EXTINF:10,\n%s\n#EXT-X-ENDLIST\n" % good_mp3).encode())], "reject")
    add("pls playlist renamed .ogg", [f("list.ogg", ("[playlist]\nFile1=%s\nNumberOfEntries=1\n" % good_ogg)
                                                    .encode())], "reject")
    add("ffconcat script renamed .mp3",
        [f("concat.mp3", ("ffconcat version 1.0\nfile '%s'\nfile 'http://127.0.0.1:PORT/a.mp3'\n" % good_mp3)
                          .encode())], "reject")
    add("SDP file renamed .mp3", [f("sdp.mp3", b"v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\n"
                                                b"t=0 0\nm=audio PORT RTP/AVP 0\n")], "reject")
    add("random bytes .ogg", [f("noise.ogg", rnd(256 * 1024))], "reject")
    add("random bytes .mp3", [f("noise.mp3", rnd(256 * 1024))], "survive")
    add("PNG picture renamed .mp3", [f("picture.mp3", bytes.fromhex(
        "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c6360000002"
        "0001e221bc330000000049454e44ae426082"))], "reject")
    add("Ogg header only (first 100 bytes)", [f("head.ogg", good_o[:100])], "reject")
    add("MP3 content renamed .ogg", [f("really-mp3.ogg", good[:200000])], "reject")
    add("WAV header cut at 30 bytes", [f("cut.wav", wav_header(44100, 2, 16, 1000)[:30])], "reject")
    add("WAV rate 0", [f("rate0.wav", wav_header(0, 2, 16, 4000) + bytes(4000))], "reject")
    add("directory named .mp3", [os.path.join(d, "folder.mp3")], "reject")
    os.makedirs(os.path.join(d, "folder.mp3"))
    fifo = os.path.join(d, "pipe.mp3")
    os.mkfifo(fifo)
    add("FIFO named .mp3 (no writer)", [fifo], "reject")
    for name, target in (("zero.mp3", "/dev/zero"), ("urandom.ogg", "/dev/urandom"),
                         ("dangling.mp3", os.path.join(d, "gone")), ("stdin.mp3", "/proc/self/fd/0")):
        os.symlink(target, os.path.join(d, name))
    add("link to /dev/zero", [os.path.join(d, "zero.mp3")], "reject")
    add("link to /dev/urandom", [os.path.join(d, "urandom.ogg")], "reject")
    add("dangling link", [os.path.join(d, "dangling.mp3")], "reject")
    add("link to /proc/self/fd/0", [os.path.join(d, "stdin.mp3")], "reject")
    add("missing file", [os.path.join(d, "never-was.mp3")], "reject")
    add("unreadable file (mode 000)", [f("locked.mp3", good[:100000], 0)], "reject")
    add("name with spaces and non-ASCII, text inside", [f("Schöne Grüße 日本 ♫.mp3", b"just text\n" * 20)],
        "reject")
    add("name with %, # and ? in it, text inside", [f("100% #1?.ogg", b"just text\n" * 20)], "reject")
    add("no extension, text inside", [f("README", b"just text\n" * 20)], "reject")
    add("several at once, the first one bad", [os.path.join(d, "notes.mp3"), good_ogg, good_mp3], "reject")
    # Audio of a kind: it may play, and must not stop the program or its sound.
    add("MP3 cut in half", [f("half.mp3", good[: len(good) // 2])], "survive")
    add("MP3 cut mid-frame after 2 kB", [f("2k.mp3", good[:2000])], "survive")
    add("Ogg cut mid-page", [f("cut.ogg", good_o[: len(good_o) // 3 + 17])], "survive")
    add("Ogg renamed .mp3", [f("really-ogg.mp3", good_o)], "survive")
    add("WAV rate 1 Hz", [f("rate1.wav", wav_header(1, 1, 16, 200) + bytes(200))], "survive")
    add("WAV rate 4294967295 Hz", [f("ratemax.wav", wav_header(0xFFFFFFFF, 2, 16, 4000) + bytes(4000))], "survive")
    add("WAV 0 channels", [f("ch0.wav", wav_header(44100, 0, 16, 4000) + bytes(4000))], "survive")
    add("WAV 65535 channels", [f("ch65535.wav", wav_header(8000, 65535, 16, 65535 * 2 * 4)
                                 + rnd(65535 * 2 * 4))], "survive")
    add("WAV 64 channels of 8 bits", [f("ch64.wav", wav_header(22050, 64, 8, 64 * 22050) + rnd(64 * 22050))],
        "survive")
    add("WAV 7 bits per sample", [f("bits7.wav", wav_header(44100, 2, 7, 4000) + rnd(4000))], "survive")
    add("WAV float with NaN and infinity", [f("nan.wav", wav_header(48000, 2, 32, 48000 * 8, fmt_tag=3)
                                              + (struct.pack("<ff", math.nan, math.inf) * 24000))], "survive")
    add("WAV float at 1e30", [f("huge.wav", wav_header(48000, 2, 32, 48000 * 8, fmt_tag=3)
                                + struct.pack("<ff", 1e30, -1e30) * 24000)], "survive")
    add("WAV data size 4 GB, 1 kB present", [f("liar.wav", wav_header(44100, 2, 16, 0xFFFFFFF0) + pcm16(0.005, 44100, 2))],
        "survive")
    add("WAV with a 16 MB unknown chunk before the data",
        [f("bighead.wav", wav_header(44100, 2, 16, 0)[:36] + b"junk" + struct.pack("<I", 16 << 20) + bytes(16 << 20)
           + b"data" + struct.pack("<I", 44100 * 4) + pcm16(1.0, 44100, 2))], "survive")
    add("MP3 behind a 16 MB ID3v2 tag", [f("bigtag.mp3", b"ID3\x04\x00\x00" + bytes([0x08, 0, 0, 0]) + bytes(16 << 20)
                                           + good[:300000])], "survive")
    add("ID3v2 tag claiming 256 MB, nothing behind", [f("tagonly.mp3", b"ID3\x04\x00\x00\x7f\x7f\x7f\x7f" + rnd(1000))],
        "survive")
    add("MP3 changing rate and channels mid-stream", [os.path.join(d, "mixed.mp3")], "survive")
    add("chained Ogg changing rate and channels", [os.path.join(d, "chained.ogg")], "survive")
    add("WAV format changing mid-file (second RIFF inside)",
        [f("two.wav", wav_header(44100, 2, 16, 44100) + pcm16(0.25, 44100, 2)
           + wav_header(8000, 1, 8, 8000) + rnd(8000))], "survive")
    return cases


def make_format_changes(d):
    p = os.path.join(d, "parts")
    os.makedirs(p, exist_ok=True)
    sox("-n", "-r", 44100, "-c", 1, os.path.join(p, "a.mp3"), "synth", 1.5, "sine", 600, "vol", 0.5)
    sox("-n", "-r", 22050, "-c", 2, os.path.join(p, "b.mp3"), "synth", 1.5, "sine", 900, "vol", 0.5)
    sox("-n", "-r", 8000, "-c", 1, os.path.join(p, "c.mp3"), "synth", 1.5, "sine", 300, "vol", 0.5)
    with open(os.path.join(d, "mixed.mp3"), "wb") as out:
        for n in "abc":
            out.write(open(os.path.join(p, n + ".mp3"), "rb").read())
    sox("-n", "-r", 44100, "-c", 2, os.path.join(p, "a.ogg"), "synth", 1.5, "sine", 600, "vol", 0.5)
    sox("-n", "-r", 11025, "-c", 1, os.path.join(p, "b.ogg"), "synth", 1.5, "sine", 900, "vol", 0.5)
    sox("-n", "-r", 48000, "-c", 6, os.path.join(p, "c.ogg"), "synth", 1.5, "sine", 300, "vol", 0.5)
    with open(os.path.join(d, "chained.ogg"), "wb") as out:
        for n in "abc":
            out.write(open(os.path.join(p, n + ".ogg"), "rb").read())
    shutil.rmtree(p)


class Listener:
    """A TCP port that records any connection: the program uses no network, whatever it is given."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.hits = 0
        self.stop = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stop:
            try:
                conn, _ = self.sock.accept()
                self.hits += 1
                conn.close()
            except OSError:
                pass


def tone_segments(s, tone_a, tone_b, start, end):
    """Where tone a, then tone b, play between the frames start and end: (first frame of a, first
    frame of b after a), either None."""
    x = s.read(start, end)
    ta, tb = Tone(tone_a), Tone(tone_b)
    a_at = b_at = None
    for (fa, _, _, pa), (_, _, _, pb) in zip(ta.blocks(x, start), tb.blocks(x, start)):
        if a_at is None and pa > 0.8:
            a_at = fa
        if a_at is not None and b_at is None and pb > 0.8:
            b_at = fa
            break
    return a_at, b_at


def check_plays_from_start(s, c, name, drop_frame, tone_a, tone_b, after_s=1.5):
    s.wait_until(drop_frame / RATE + after_s + 1.0, "after a drop")
    a_at, b_at = tone_segments(s, tone_a, tone_b, drop_frame, s.frames())
    if a_at is None or b_at is None:
        c.fail(name, "no %d Hz then %d Hz after the drop at %.2f s" % (tone_a, tone_b, drop_frame / RATE))
        return None
    latency, first = (a_at - drop_frame) / RATE, (b_at - a_at) / RATE
    c.expect(latency < 0.5 and abs(first - 1.0) < 0.06, name,
             "%d Hz began %.3f s after the drop and lasted %.3f s (the file's first second), then %d Hz"
             % (tone_a, latency, first, tone_b))
    return b_at


def check_steady_tone(s, freq, start, end):
    """Problems with a steady tone at 0.9 x 0.5 between the frames: [(frame, what)]."""
    x = s.read(start, end)
    expected = GAIN * 0.5
    problems, prev_phase = [], None
    for frame, amp, phase, purity in Tone(freq).blocks(x, start):
        what = None
        if amp < 0.9 * expected or amp > 1.1 * expected or purity < 0.9:
            what = "level %.3f (expected %.3f), purity %.2f" % (amp, expected, purity)
        elif prev_phase is not None:
            jump = abs((phase - prev_phase + math.pi) % (2 * math.pi) - math.pi)
            if jump > 0.05:
                what = "phase jump %.3f rad (samples lost or repeated)" % jump
        if what:
            problems.append((frame, what))
        prev_phase = phase
    return problems


def case_drops(args, c):
    """A good file dropped through XDND replaces the track from its start; then a table of bad and
    hostile files, each dropped in turn, none of which stops the program or its sound."""
    as_nobody = os.geteuid() == 0 and shutil.which("setpriv") is not None
    s = Session(args, "drops", as_nobody=as_nobody)
    d = os.path.join(s.dir, "drop files")
    os.makedirs(d)
    good_ogg = os.path.join(d, "Ton über Zeit 1.ogg")
    good_mp3 = os.path.join(d, "second tone.mp3")
    two_tone(good_ogg, 1000, 1500, 150)
    two_tone(good_mp3, 700, 1100, 60)
    make_format_changes(d)
    listener = Listener()
    cases = hostile_files(d, good_ogg, good_mp3)
    for _, files, _ in cases:
        for p in files:
            if os.path.isfile(p) and not os.path.islink(p) and os.access(p, os.R_OK):
                data = open(p, "rb").read(4096)
                if b"PORT" in data:
                    full = open(p, "rb").read().replace(b"PORT", str(listener.port).encode())
                    write(p, full)
    if not as_nobody:
        log("info unreadable file: the tests run as %s and setpriv is missing, so a mode-000 file is still "
            "readable to the program; that case only checks that it is rejected for its content" % os.geteuid())
    else:
        log("info the program runs as nobody (uid 65534), so the mode-000 file is really unreadable to it")
    s.start_app()
    s.wait_until(2.0)
    c.expect(rms(s.read(s.frames() - RATE // 2, s.frames())) > 0.01, "drop.track_playing",
             "the embedded track plays before the drop")

    p_drop = s.frames()
    rc, err = s.drop([good_ogg])
    c.expect(rc == 0, "drop.good.finished", "XDND drop of %r finished" % os.path.basename(good_ogg),
             "xdnd-drop exit %d: %s" % (rc, err))
    b_at = check_plays_from_start(s, c, "drop.good.replaces_from_start", p_drop, 1000, 1500)
    if b_at is None:
        s.check_alive("after the good drop")
        return

    # The table. 'reject' cases run first, while the 1500 Hz tone plays: it must go on untouched.
    rejects, odd = [], []
    end_reject = None
    clock = []  # (case, monotonic seconds, frames written) at each drop
    t_table = time.monotonic()
    for name, files, expect in [k for k in cases if k[2] == "reject"] + [k for k in cases if k[2] == "survive"]:
        if expect == "survive" and end_reject is None:
            end_reject = s.frames()
        at = s.frames()
        t0 = time.monotonic()
        clock.append((name, t0, at))
        rc, err = s.drop(files)
        took = time.monotonic() - t0
        (rejects if expect == "reject" else odd).append((name, at))
        s.check_alive("after dropping %s" % name)
        if rc != 0:
            raise Failure("the window did not take the drop of %s (%d: %s): the main loop may be stuck"
                          % (name, rc, err))
        if took > 2.0:
            c.fail("drop.bad[%s]" % name, "the drop took %.1f s to finish" % took)
        time.sleep(0.35)
    s.check_alive("after the table")
    problems = check_steady_tone(s, 1500, b_at + RATE // 4, end_reject)
    bad_cases = {}
    for frame, what in problems:
        owner = "before the first bad drop"
        for name, at in rejects:
            if at <= frame:
                owner = name
        bad_cases.setdefault(owner, []).append((frame, what))
    for name, at in rejects:
        if name in bad_cases:
            frame, what = bad_cases[name][0]
            c.fail("drop.bad[%s]" % name, "%d blocks of 10 ms wrong after it, the first at %.2f s: %s"
                   % (len(bad_cases[name]), frame / RATE, what))
        else:
            c.ok("drop.bad[%s]" % name, "rejected, the tone went on without a gap")
    if "before the first bad drop" in bad_cases:
        frame, what = bad_cases["before the first bad drop"][0]
        c.fail("drop.good.steady", "the dropped tone is not steady at %.2f s: %s" % (frame / RATE, what))
    for name, at in odd:
        c.ok("drop.odd[%s]" % name, "the program kept running and took the next drop")
    # The program still plays a good file from its start, the first of several.
    p_drop = s.frames()
    rc, err = s.drop([good_mp3, os.path.join(d, "notes.mp3"), os.path.join(d, "folder.mp3")])
    c.expect(rc == 0, "drop.several.finished", "three files dropped at once", "xdnd-drop exit %d: %s" % (rc, err))
    check_plays_from_start(s, c, "drop.several.first_plays", p_drop, 700, 1100)
    listener.stop = True
    c.expect(listener.hits == 0, "drop.no_network", "no connection to the port named in the playlists",
             "%d connections to 127.0.0.1:%d" % (listener.hits, listener.port))
    check_no_nonfinite(s, c)
    # The disk driver writes a block, then sleeps a block's length: a render thread held up (by a
    # lock taken while a file opens, say) writes less, and nothing catches up. A busy machine
    # slows every interval a little; one drop that holds the sound up shows as one short interval.
    clock.append(("end", time.monotonic(), s.frames()))
    lags = [((t1 - t0) - (f1 - f0) / RATE, name) for (name, t0, f0), (_, t1, f1) in zip(clock, clock[1:])]
    worst = max(lags)
    span = (clock[-1][2] - clock[0][2]) / RATE
    log("info %.1f s of sound written in %.1f s of the table; the longest hold-up %.3f s, after %s"
        % (span, clock[-1][1] - clock[0][1], worst[0], worst[1]))
    c.expect(worst[0] < 0.25, "drop.sound_flowed", "no drop held the sound up by 0.25 s or more",
             "the sound fell %.3f s behind the clock while %s was dropped" % worst)
    log("info %d drops; the program's last lines:\n%s" % (len(cases) + 2, s.program_output(40)))
    s.check_alive("at the end")


def case_soak(args, c):
    """An hour (--duration) with the embedded track, a dropped file every few minutes (good and
    bad in turn), keys every 30 s; resident memory every 10 s; frame times from the buffer swaps
    (frame_clock), each frame counted for the scene the nearest screenshot showed."""
    duration = args.duration
    s = Session(args, "soak")
    d = os.path.join(s.dir, "drop files")
    os.makedirs(d)
    good = [shutil.copy(args.track, os.path.join(d, "track again.mp3")), os.path.join(d, "tone.ogg")]
    two_tone(good[1], 1000, 1500, 200)
    bad = [write(os.path.join(d, "notes.mp3"), b"words\n" * 100), write(os.path.join(d, "noise.ogg"), os.urandom(65536)),
           write(os.path.join(d, "empty.mp3"), b""), d]
    frames_log = os.path.join(s.dir, "frames.log")
    s.env["LD_PRELOAD"] = args.frame_clock
    s.env["VELMO_FRAME_LOG"] = frames_log
    s.start_app()
    s.env.pop("LD_PRELOAD")
    pid = s.app.pid
    t0 = time.monotonic()
    rss, scenes = [], []  # (seconds, MB), (monotonic ns, scene)
    keys = ["space", "space", "t", "t", "alt+Right"]
    next_key = next_drop = next_sample = 0.0
    drops = 0
    s.pointer(WIDTH - 200, HEIGHT // 2)
    while True:
        t = time.monotonic() - t0
        if t >= duration:
            break
        s.check_alive("during the soak at %.0f s" % t)
        if t >= next_sample:
            with open("/proc/%d/status" % pid) as f:
                kb = next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
            rss.append((t, kb / 1024.0))
            pic = s.screenshot("soak")
            scenes.append((time.monotonic_ns(), pic.scene()))
            os.remove(pic.path)
            next_sample += 10.0
            # The written sound is the clock only; keep the disk usage of the sparse file small.
            os.truncate(s.audio_path, 0)
        if t >= next_key:
            s.key(keys[int(next_key / 30) % len(keys)])
            next_key += 30.0
        if t >= next_drop and t > 0:
            paths = [good[(drops // 2) % 2]] if drops % 2 == 0 else [bad[(drops // 2) % len(bad)]]
            rc, err = s.drop(paths)
            if rc != 0:
                c.fail("soak.drop", "drop %d (%s) not taken: %s" % (drops, paths[0], err))
            drops += 1
            next_drop += 180.0
        if next_drop == 0.0:
            next_drop = 180.0
        time.sleep(0.2)
    s.check_alive("at the end of the soak")
    warm = [(t, m) for t, m in rss if t >= min(300.0, duration / 4)]
    n = len(warm)
    slope = 0.0
    if n >= 3:
        mt = sum(t for t, _ in warm) / n
        mm = sum(m for _, m in warm) / n
        slope = sum((t - mt) * (m - mm) for t, m in warm) / sum((t - mt) ** 2 for t, _ in warm) * 3600.0
    stamps = [int(line) for line in open(frames_log) if line.strip()]
    per_scene = {}
    j = 0
    for a, b in zip(stamps, stamps[1:]):
        while j + 1 < len(scenes) and scenes[j + 1][0] <= a:
            j += 1
        if not scenes or scenes[j][0] > a:
            continue
        per_scene.setdefault(scenes[j][1], []).append((b - a) / 1e6)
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
    log(report)
    c.expect(slope < 1.0, "soak.memory", "resident memory slope %.2f MB/hour (target under 1)" % slope)
    args.keep = True


CASES = {"tool": case_tool, "startup": case_startup, "keys": case_keys, "drops": case_drops, "soak": case_soak}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--app")
    ap.add_argument("--xdnd-drop", required=True)
    ap.add_argument("--xdnd-probe")
    ap.add_argument("--track")
    ap.add_argument("--artifacts", required=True)
    ap.add_argument("--keep", action="store_true", help="keep the run's files even when it passes")
    ap.add_argument("--duration", type=float, default=3600.0, help="soak: seconds to run")
    ap.add_argument("--frame-clock", help="soak: the frame_clock preload library")
    args = ap.parse_args()
    for attr in ("app", "xdnd_drop", "xdnd_probe", "track", "artifacts"):
        if getattr(args, attr):
            setattr(args, attr, os.path.abspath(getattr(args, attr)))
    if args.case != "tool" and not (args.app and os.path.isfile(args.app) and os.access(args.app, os.X_OK)):
        log("SKIP: %s is not built" % args.app)
        return SKIP
    for tool in ("Xvfb", "xdotool", "xwininfo", "xprop", "import", "ffmpeg", "sox"):
        if not shutil.which(tool):
            log("FAIL setup: %s is not installed (tools/install-deps.sh installs it)" % tool)
            return 1
    c = Checks()
    t0 = time.monotonic()
    try:
        CASES[args.case](args, c)
    except Failure as e:
        c.fail("%s" % args.case, str(e))
    except Exception as e:  # a broken driver must fail loudly, not pass
        import traceback
        traceback.print_exc()
        c.fail("%s" % args.case, "driver error: %r" % e)
    keep = bool(c.failed) or args.keep
    for session in SESSIONS:
        where = session.close(keep)
        if where:
            log("screenshots, written sound and program output of this run: %s" % where)
    log("%s: %d failed in %.0f s" % (args.case, len(c.failed), time.monotonic() - t0))
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
