"""A private X server (Xvfb at 1920x1080x24) and what a user does through it: keys and pointer
moves (xdotool), windows found by title (xdotool, xwininfo, xprop), screenshots of the root
window (ImageMagick's import), the cursor image the server shows (XFixes, through ctypes) and
files dropped through XDND (tools/xdnd-drop).

Depends on those programs and on libX11/libXfixes. Main thread only.
"""

import ctypes
import os
import select
import shutil
import subprocess
import time

from harness import Failure

WIDTH, HEIGHT = 1920, 1080


def need(tool):
    path = shutil.which(tool)
    if not path:
        raise Failure("%s is not installed (tools/install-deps.sh installs it)" % tool)
    return path


def spawn(cmd, as_user=None, **kwargs):
    """Popen for a child that must not outlive the driver (an X server, the program): setpriv
    gives it SIGKILL when the driver dies, and with as_user=(uid, gid) runs it as that user."""
    wrap = [need("setpriv"), "--pdeathsig", "KILL"]
    if as_user:
        wrap += ["--reuid=%d" % as_user[0], "--regid=%d" % as_user[1], "--clear-groups"]
    return subprocess.Popen(wrap + ["--"] + list(cmd), **kwargs)


def stop(proc, grace=10):
    """Ends a child: SIGTERM, then SIGKILL after grace seconds; always reaps it."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Xvfb:
    """An X server of its own, on the display number it picks (-displayfd).

    -noreset: by default an X server resets when its last client leaves, and a reset closes the
    connections still being set up. The waits connect and leave several times a second (xdotool),
    so the program connecting meanwhile could lose its connection; SDL then runs the program on
    its offscreen driver, drawing and playing as usual with no window on this server."""

    def __init__(self, workdir):
        need("Xvfb")
        self.log = os.path.join(workdir, "xvfb.log")
        r, w = os.pipe()
        with open(self.log, "w") as out:
            self.proc = spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % (WIDTH, HEIGHT),
                               "-nolisten", "tcp", "-noreset"], pass_fds=(w,), stdout=out,
                              stderr=subprocess.STDOUT)
        os.close(w)
        buf = b""
        deadline = time.monotonic() + 60
        try:
            while not buf.endswith(b"\n") and time.monotonic() < deadline:
                ready, _, _ = select.select([r], [], [], max(0.0, deadline - time.monotonic()))
                chunk = os.read(r, 64) if ready else b""
                if not chunk:
                    break
                buf += chunk
        finally:
            os.close(r)
        if not buf.strip():
            running = self.proc.poll() is None
            self.stop()
            raise Failure("Xvfb did not give its display within 60 s; it %s" % (
                "was still running" if running else self.state()))
        self.display = ":" + buf.decode().strip()

    def state(self):
        """'running', or how it ended and the end of its log."""
        if self.proc.poll() is None:
            return "running"
        with open(self.log, errors="replace") as f:
            tail = f.read().strip().splitlines()[-3:]
        return "ended with status %d (xvfb.log: %s)" % (self.proc.returncode, " / ".join(tail))

    def stop(self):
        stop(self.proc)


class XClient:
    """Commands against one display, each with a deadline."""

    def __init__(self, display):
        self.display = display
        self.env = dict(os.environ, DISPLAY=display)
        self.env.pop("XAUTHORITY", None)
        self.last = "nothing run yet"  # what the last command gave: status, output, errors

    def run(self, cmd, timeout=60, check=True):
        try:
            r = subprocess.run(cmd, env=self.env, capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            self.last = "%s: did not finish within %d s" % (" ".join(cmd), timeout)
            raise Failure(self.last)
        self.last = "%s: status %d, output %r, standard error %r" % (
            " ".join(cmd), r.returncode, r.stdout.strip()[:200], r.stderr.strip()[:400])
        if check and r.returncode != 0:
            raise Failure("%s failed (%d): %s" % (" ".join(cmd), r.returncode, r.stderr.strip()))
        return r

    def key(self, *keys):
        self.run(["xdotool", "key", "--clearmodifiers"] + list(keys))

    def pointer(self, x, y):
        self.run(["xdotool", "mousemove", str(x), str(y)])

    def window_ids(self, title):
        """The windows titled title. xdotool's status 1 means none, or that it could not look
        (its standard error says why); either way none are returned and self.last says which."""
        r = self.run(["xdotool", "search", "--name", "^%s$" % title], check=False)
        return [int(w) for w in r.stdout.split()] if r.returncode == 0 else []

    def window_geometry(self, window):
        """(x, y, width, height, map state) as xwininfo reports them, all strings."""
        fields = {}
        for line in self.run(["xwininfo", "-id", str(window)]).stdout.splitlines():
            if ":" in line:
                k, v = line.split(":", 1)
                fields[k.strip()] = v.strip()
        keys = ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height", "Map State")
        return tuple(fields.get(k) for k in keys)

    def window_state(self, window):
        return self.run(["xprop", "-id", str(window), "_NET_WM_STATE"], check=False).stdout.strip()

    def capture(self, path):
        """The root window into a PPM file; (monotonic time before, after)."""
        t0 = time.monotonic()
        self.run(["import", "-window", "root", "-depth", "8", "ppm:" + path])
        return t0, time.monotonic()

    def cursor_opaque_pixels(self):
        return cursor_opaque_pixels(self.display)

    def drop(self, xdnd_drop, paths, title, timeout):
        """Drops paths on the window titled title; (exit status, its message, seconds taken).
        xdnd-drop waits for the target's XdndFinished, so status 0 means the drop was taken."""
        t0 = time.monotonic()
        r = self.run([xdnd_drop, "--timeout", str(timeout), "--name", title] + list(paths),
                     timeout=timeout + 30, check=False)
        return r.returncode, r.stderr.strip(), time.monotonic() - t0


class XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def cursor_opaque_pixels(display):
    """Number of pixels of the current cursor image (the one the server shows where the pointer
    is) that are not fully transparent."""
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
