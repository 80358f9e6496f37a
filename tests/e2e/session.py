"""One run of the program under its own X server, in its own scratch directory: SDL's disk audio
driver writes the sound to out.raw there, the program's standard output and error go to
program.out, and the last screenshot of each label is kept beside them when the run's files are.
The written sound is the program's audio clock; with frame_clock preloaded, frames.log holds the
time of every buffer swap.

Depends on harness, xserver, pictures and sound. Main thread only, except frames(), which the
drops case's sampler thread calls too.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time

import harness
from harness import Failure
from pictures import Picture
from sound import FRAME_BYTES, RATE, channel
from xserver import HEIGHT, WIDTH, XClient, Xvfb, spawn, stop, write_ppm

TITLE = "VelmoApp"  # the window title the program gives itself
NOBODY = (65534, 65534)


class Session:
    def __init__(self, args, name, as_nobody=False, frame_clock=False):
        """as_nobody: run the program as uid 65534, so that a file without read permission is
        really unreadable to it (root reads everything). frame_clock: preload args.frame_clock."""
        self.args, self.name = args, name
        self.dir = tempfile.mkdtemp(prefix="velmo-e2e-%s-" % name)
        self.app = self.x = self.out = None
        self.as_nobody = as_nobody
        self.frame_log = os.path.join(self.dir, "frames.log") if frame_clock else None
        if frame_clock and not args.frame_clock:
            raise Failure("this case needs --frame-clock")
        self.audio_path = os.path.join(self.dir, "out.raw")
        self.shots = {}  # label -> [file name, the last pixels taken under it]
        harness.scratch(self)
        os.chmod(self.dir, 0o755)
        self.x = Xvfb(self.dir)
        self.xc = XClient(self.x.display)
        self.env = self.xc.env

    # -- the program ---------------------------------------------------------------------------
    def start_app(self, timeout=90):
        """Starts the program and waits until its window exists and its sound is being written.
        Sets t_spawn (just before the start) and t_window (the window and sound seen)."""
        home = os.path.join(self.dir, "home")
        os.makedirs(home, exist_ok=True)
        env = dict(self.env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio_path, HOME=home,
                   MESA_SHADER_CACHE_DISABLE="true")
        if self.frame_log:
            env.update(LD_PRELOAD=self.args.frame_clock, VELMO_FRAME_LOG=self.frame_log)
        if self.as_nobody:
            os.chmod(self.dir, 0o777)
            os.chmod(home, 0o777)
        self.out = open(os.path.join(self.dir, "program.out"), "wb")
        harness.doing("starting the program")
        self.t_spawn = time.monotonic()
        self.app = spawn([self.args.app], as_user=NOBODY if self.as_nobody else None, env=env,
                         stdout=self.out, stderr=subprocess.STDOUT, cwd=self.dir)
        harness.wait_for("a window titled %r with sound" % TITLE,
                         lambda: self.xc.window_ids(TITLE) and self.frames() > 0, timeout, 0.1,
                         lambda: self.check_alive("while starting"), self.seen)
        self.t_window = time.monotonic()
        harness.info("window and sound %.2f s after the start" % (self.t_window - self.t_spawn))

    def seen(self):
        """What the X server and the written sound show now, for a wait that ran out."""
        return "%s; %d frames of sound written; the X server %s; the program's output:\n%s" % (
            self.xc.last, self.frames(), self.x.state(), self.program_output(10))

    def check_alive(self, when):
        if self.app is not None and self.app.poll() is not None:
            rc = self.app.returncode
            how = ("killed by signal %d (%s)" % (-rc, signal.Signals(-rc).name) if rc < 0
                   else "exit status %d" % rc)
            raise Failure("the program ended %s: %s; its output:\n%s" % (when, how, self.program_output(20)))

    def program_output(self, lines=None):
        text = self.output_bytes().decode(errors="replace").splitlines()
        return "\n".join(text[-lines:] if lines else text)

    def output_bytes(self):
        with open(os.path.join(self.dir, "program.out"), "rb") as f:
            return f.read()

    def lines_naming(self, path):
        """Lines of the program's output that contain path (compared as UTF-8 bytes)."""
        needle = os.fsencode(path)
        return [line for line in self.output_bytes().splitlines() if needle in line]

    # -- the written sound ---------------------------------------------------------------------
    def frames(self):
        try:
            return os.path.getsize(self.audio_path) // FRAME_BYTES
        except OSError:
            return 0

    def now(self):
        """The program's audio clock: seconds of sound written."""
        return self.frames() / RATE

    def wait_sound(self, seconds, what="while waiting for sound"):
        """Until the program has written `seconds` of sound. The disk driver writes in real time
        when the machine keeps up and slower when it does not; the deadline allows for a third
        of real time and more."""
        harness.wait_for("%.2f s of written sound (%s; waited for from %.2f s)" % (seconds, what, self.now()),
                         lambda: self.now() >= seconds, max(0.0, seconds - self.now()) * 3 + 30, 0.02,
                         lambda: self.check_alive(what), lambda: "%.2f s written" % self.now())

    def read(self, start, end, which=0):
        """Frames [start, end) of one channel as floats."""
        with open(self.audio_path, "rb") as f:
            f.seek(max(0, start) * FRAME_BYTES)
            return channel(f.read(max(0, end - start) * FRAME_BYTES), which)

    # -- the screen ----------------------------------------------------------------------------
    def capture(self, label):
        """A screenshot; captures with the same label share one file, which keeps the last one (written
        when the run's files are kept: nothing is written while the case watches)."""
        bgrx, t0, t1 = self.xc.shot()
        if label not in self.shots:
            self.shots[label] = [os.path.join(self.dir, "%02d-%s.ppm" % (len(self.shots) + 1, label)), None]
        self.shots[label][1] = bgrx
        return Picture(bgrx, WIDTH, HEIGHT, self.shots[label][0], t0, t1)

    def frame_times(self):
        """Buffer-swap times (monotonic seconds) so far; the frame_clock writes one line each."""
        try:
            with open(self.frame_log) as f:
                return [int(line) / 1e9 for line in f.read().split("\n")[:-1] if line]
        except OSError:
            return []

    # -- the end ---------------------------------------------------------------------------------
    def close(self, keep):
        if self.app is not None:
            stop(self.app)
        if self.out is not None:
            self.out.close()
        if self.x is not None:
            self.xc.close()
            self.x.stop()
        if keep:
            for path, bgrx in self.shots.values():
                write_ppm(path, bgrx)
        subprocess.run(["chmod", "-R", "u+rwX", self.dir])
        if not keep:
            shutil.rmtree(self.dir, ignore_errors=True)
            return None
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
