"""A private X server (Xvfb at 1920x1080x24) and what a user does through it: pointer moves and
windows found by title (xdotool, xwininfo, xprop), files dropped through XDND (tools/xdnd-drop),
and, through one connection held for the run (ctypes), keys (XTest), screenshots of the root
window (MIT-SHM) and the cursor image the server shows (XFixes).

Depends on those programs and on libX11, libXext, libXfixes and libXtst. Main thread only.
"""

import ctypes
import os
import select
import shutil
import subprocess
import time

import harness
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
        self._screen = None

    @property
    def screen(self):
        """The connection for keys, screenshots and the cursor, opened at its first use."""
        if self._screen is None:
            self._screen = Screen(self.display)
        return self._screen

    def close(self):
        """Closes that connection; before the X server stops."""
        if self._screen is not None:
            self._screen.close()
            self._screen = None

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
        """Sends the keys (Screen.key); returns the time the server had them."""
        return self.screen.key(*keys)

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

    def shot(self):
        return self.screen.shot()

    def cursor_opaque_pixels(self):
        return self.screen.cursor_opaque_pixels()

    def drop(self, xdnd_drop, paths, title, timeout):
        """Drops paths on the window titled title; (exit status, its message, seconds taken).
        xdnd-drop waits for the target's XdndFinished, so status 0 means the drop was taken."""
        t0 = time.monotonic()
        r = self.run([xdnd_drop, "--timeout", str(timeout), "--name", title] + list(paths),
                     timeout=timeout + 30, check=False)
        return r.returncode, r.stderr.strip(), time.monotonic() - t0


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class _XShmSegmentInfo(ctypes.Structure):
    _fields_ = [("shmseg", ctypes.c_ulong), ("shmid", ctypes.c_int), ("shmaddr", ctypes.c_void_p),
                ("readOnly", ctypes.c_int)]


class _XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def _libraries():
    """libX11, libXext (MIT-SHM), libXfixes, libXtst and libc, with the signatures used here."""
    try:
        x11, xext = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXext.so.6")
        xfixes, xtst = ctypes.CDLL("libXfixes.so.3"), ctypes.CDLL("libXtst.so.6")
    except OSError as e:
        raise Failure("cannot load the X libraries (tools/install-deps.sh installs them): %s" % e)
    libc = ctypes.CDLL(None, use_errno=True)
    vp, ul, i, ui = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
    img = ctypes.POINTER(_XImage)
    shm = ctypes.POINTER(_XShmSegmentInfo)
    for lib, name, res, args in (
            (x11, "XOpenDisplay", vp, [ctypes.c_char_p]), (x11, "XCloseDisplay", i, [vp]),
            (x11, "XDefaultScreen", i, [vp]), (x11, "XDefaultRootWindow", ul, [vp]),
            (x11, "XDefaultVisual", vp, [vp, i]), (x11, "XDefaultDepth", i, [vp, i]),
            (x11, "XGetImage", img, [vp, ul, i, i, ui, ui, ul, i]), (x11, "XDestroyImage", i, [img]),
            (x11, "XFree", i, [vp]), (x11, "XSync", i, [vp, i]), (x11, "XSetIOErrorHandler", vp, [vp]),
            (x11, "XStringToKeysym", ul, [ctypes.c_char_p]), (x11, "XKeysymToKeycode", ctypes.c_ubyte, [vp, ul]),
            (xext, "XShmQueryExtension", i, [vp]),
            (xext, "XShmCreateImage", img, [vp, vp, ui, i, vp, shm, ui, ui]),
            (xext, "XShmAttach", i, [vp, shm]), (xext, "XShmDetach", i, [vp, shm]),
            (xext, "XShmGetImage", i, [vp, ul, img, i, i, ul]),
            (xfixes, "XFixesQueryExtension", i, [vp, ctypes.POINTER(i), ctypes.POINTER(i)]),
            (xfixes, "XFixesQueryVersion", i, [vp, ctypes.POINTER(i), ctypes.POINTER(i)]),
            (xfixes, "XFixesGetCursorImage", ctypes.POINTER(_XFixesCursorImage), [vp]),
            (xtst, "XTestQueryExtension", i, [vp, ctypes.POINTER(i), ctypes.POINTER(i), ctypes.POINTER(i),
                                              ctypes.POINTER(i)]),
            (xtst, "XTestFakeKeyEvent", i, [vp, ui, i, ul]),
            (libc, "shmget", i, [i, ctypes.c_size_t, i]), (libc, "shmat", vp, [i, vp, i]),
            (libc, "shmdt", i, [vp]), (libc, "shmctl", i, [i, i, vp])):
        f = getattr(lib, name)
        f.restype, f.argtypes = res, args
    return x11, xext, xfixes, xtst, libc


# Xlib ends the process when a connection breaks (the server gone); its handler, called first, ends
# the run as a failure that keeps its files instead.
_IO_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)
_broken = set()  # connections that broke: not to be closed


@_IO_ERROR_HANDLER
def _connection_broke(dpy):
    _broken.add(dpy)
    harness.abort("the connection to the X server broke (the server ended or dropped it)")
    return 0


class Screen:
    """One connection to the X server, held for the run, for what must be quick and timed exactly:
    screenshots of the root window (MIT-SHM: the server copies the screen into memory shared with
    this process, a few milliseconds where a screenshot tool started for each takes a second on a
    loaded machine), parts of it (XGetImage), the cursor image the server shows (XFixes) and keys
    (XTest, the way xdotool sends them)."""

    ALL_PLANES, Z_PIXMAP = 0xFFFFFFFF, 2
    IPC_PRIVATE, IPC_CREAT, IPC_RMID = 0, 0o1000, 0
    MODIFIERS = {"alt": "Alt_L", "ctrl": "Control_L", "shift": "Shift_L", "super": "Super_L"}

    def __init__(self, display):
        self.x11, self.xext, self.xfixes, self.xtst, self.libc = _libraries()
        self.x11.XSetIOErrorHandler(ctypes.cast(_connection_broke, ctypes.c_void_p))
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise Failure("cannot open display %s" % display)
        self.display, self.root = display, self.x11.XDefaultRootWindow(self.dpy)
        self.shm = self.shm_image = None
        a, b, c, d = (ctypes.c_int() for _ in range(4))
        if not self.xfixes.XFixesQueryExtension(self.dpy, ctypes.byref(a), ctypes.byref(b)):
            raise Failure("the X server %s has no XFixes extension" % display)
        a.value, b.value = 5, 0
        self.xfixes.XFixesQueryVersion(self.dpy, ctypes.byref(a), ctypes.byref(b))
        if not self.xtst.XTestQueryExtension(self.dpy, *(ctypes.byref(v) for v in (a, b, c, d))):
            raise Failure("the X server %s has no XTEST extension" % display)

    def _attach_shm(self):
        if not self.xext.XShmQueryExtension(self.dpy):
            raise Failure("the X server %s has no MIT-SHM extension" % self.display)
        screen = self.x11.XDefaultScreen(self.dpy)
        info = _XShmSegmentInfo()
        img = self.xext.XShmCreateImage(self.dpy, self.x11.XDefaultVisual(self.dpy, screen),
                                        self.x11.XDefaultDepth(self.dpy, screen), self.Z_PIXMAP, None,
                                        ctypes.byref(info), WIDTH, HEIGHT)
        if not img or img.contents.bits_per_pixel != 32 or img.contents.bytes_per_line != WIDTH * 4:
            raise Failure("the screen of %s is not %dx%d at 32 bits a pixel" % (self.display, WIDTH, HEIGHT))
        info.shmid = self.libc.shmget(self.IPC_PRIVATE, WIDTH * HEIGHT * 4, self.IPC_CREAT | 0o600)
        if info.shmid < 0:
            raise Failure("shmget: %s" % os.strerror(ctypes.get_errno()))
        info.shmaddr = self.libc.shmat(info.shmid, None, 0)
        # Marked for removal at once: it goes when both this process and the server let go.
        attached = info.shmaddr not in (None, ctypes.c_void_p(-1).value) and self.xext.XShmAttach(
            self.dpy, ctypes.byref(info))
        if attached:
            self.x11.XSync(self.dpy, 0)
        self.libc.shmctl(info.shmid, self.IPC_RMID, None)
        if not attached:
            raise Failure("cannot share memory with the X server %s" % self.display)
        img.contents.data = ctypes.cast(info.shmaddr, ctypes.POINTER(ctypes.c_ubyte))
        self.shm, self.shm_image = info, img

    def shot(self):
        """The whole screen: (BGRX bytes, row after row; monotonic time before the grab, after it)."""
        if self.shm is None:
            self._attach_shm()
        t0 = time.monotonic()
        if not self.xext.XShmGetImage(self.dpy, self.root, self.shm_image, 0, 0, self.ALL_PLANES):
            raise Failure("XShmGetImage failed on %s" % self.display)
        t1 = time.monotonic()
        return ctypes.string_at(self.shm.shmaddr, WIDTH * HEIGHT * 4), t0, t1

    def grab(self, x, y, w, h):
        """The pixels of a part of the screen as BGRX bytes, row after row."""
        img = self.x11.XGetImage(self.dpy, self.root, x, y, w, h, self.ALL_PLANES, self.Z_PIXMAP)
        if not img:
            raise Failure("XGetImage failed")
        c = img.contents
        if c.bits_per_pixel != 32:
            self.x11.XDestroyImage(img)
            raise Failure("the screen is not 32 bits a pixel")
        data = ctypes.string_at(c.data, c.bytes_per_line * h)
        stride = c.bytes_per_line
        self.x11.XDestroyImage(img)
        if stride != w * 4:
            data = b"".join(data[r * stride:r * stride + w * 4] for r in range(h))
        return data

    def save(self, path):
        write_ppm(path, self.grab(0, 0, WIDTH, HEIGHT))

    def cursor_opaque_pixels(self):
        """Number of pixels of the current cursor image (the one the server shows where the
        pointer is) that are not fully transparent."""
        img = self.xfixes.XFixesGetCursorImage(self.dpy)
        if not img:
            raise Failure("XFixesGetCursorImage failed")
        c = img.contents
        opaque = sum(1 for i in range(c.width * c.height) if (c.pixels[i] >> 24) & 0xFF)
        self.x11.XFree(img)
        return opaque

    def key(self, *keys):
        """Presses and releases each key in turn, xdotool's names ("alt+Right", "t", "space"):
        the modifiers first, released last. Returns the monotonic time at which the server had
        taken all of them (the program cannot have seen them before)."""
        for combo in keys:
            codes = []
            for name in combo.split("+"):
                sym = self.x11.XStringToKeysym(self.MODIFIERS.get(name.lower(), name).encode())
                code = self.x11.XKeysymToKeycode(self.dpy, sym) if sym else 0
                if not code:
                    raise Failure("no key for %r on %s" % (name, self.display))
                codes.append(code)
            for code in codes:
                self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
            for code in reversed(codes):
                self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x11.XSync(self.dpy, 0)
        return time.monotonic()

    def close(self):
        if self.dpy in _broken:
            return
        if self.shm is not None:
            self.xext.XShmDetach(self.dpy, ctypes.byref(self.shm))
            self.x11.XSync(self.dpy, 0)
            self.libc.shmdt(self.shm.shmaddr)
            self.shm = None
        self.x11.XCloseDisplay(self.dpy)


def write_ppm(path, bgrx, width=WIDTH, height=HEIGHT):
    """BGRX pixels, row after row, as a binary PPM file."""
    rgb = bytearray(width * height * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = bgrx[2::4], bgrx[1::4], bgrx[0::4]
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(rgb))
