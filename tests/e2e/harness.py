"""What every end-to-end run shares: the failure type, the named checks and their log, waiting for
an observable event with a deadline, and the command line with the clean-up that follows a run.

Standard library only. Main thread only, except log(), which any thread may call.

Timing policy: a wait is always for something the X server, the written sound or the program's
output shows, with a deadline generous enough for a loaded two-core machine; running out of it
means the event never came. How long things took is printed as a figure ("info ..."); a time
is a failure only where a user would notice it, and then with a wide bound, measured from when
the event surely happened (a key the server has taken) to when the effect was surely not there
yet (the start of the last look that missed it). Nothing is computed while something must be
watched: analysis comes after the watching. A run given --time-limit (ctest's timeout, which
kills without warning, counting from the start of this process) stops itself before it
(STOP_MARGIN seconds, or a sixth of the limit when that is less), as a failure that says what the
case was doing, and keeps its files like any failed run.
"""

import argparse
import os
import resource
import shutil
import signal
import sys
import threading
import time
import traceback

SKIP = 77  # CTest's SKIP_RETURN_CODE for the e2e tests
STOP_MARGIN = 30.0  # seconds before --time-limit at which a run stops itself: clean-up and files

_log_lock = threading.Lock()
_scratch = []  # everything with close(keep) made during the run, closed by main() in reverse
_run = {"case": "setup", "doing": "starting", "t0": time.monotonic()}  # the run, for an early end


class Failure(Exception):
    """The case cannot go on; the text says what was seen."""


def log(msg):
    with _log_lock:
        print(msg, flush=True)


def info(msg):
    log("info " + msg)


class Checks:
    """Named outcomes. A case goes on after a failed check, so one run reports every fault."""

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


def poll(probe, timeout, interval=0.05, alive=None):
    """probe() until it returns something true, for at most timeout seconds; returns that value,
    or None when the time ran out. alive() is called before each try and may raise."""
    deadline = time.monotonic() + timeout
    while True:
        if alive:
            alive()
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


def wait_for(what, probe, timeout, interval=0.05, alive=None, seen=None):
    """As poll(), but a deadline that passes is a Failure naming what never came and what the
    probe saw at its last try: seen() when given (called after that try), else the value the
    probe returned."""
    last = []

    def tried():
        last[:] = [probe()]
        return last[0]

    value = poll(tried, timeout, interval, alive)
    if not value:
        raise Failure("%s: not seen within %.0f s; the last look saw %s"
                      % (what, timeout, seen() if seen else repr(last[0])))
    return value


def scratch(obj):
    """Registers obj (with close(keep) -> kept path or None) to be closed at the end of the run."""
    _scratch.append(obj)
    return obj


def _process_start():
    """The monotonic time at which this process began: ctest's clock starts then, seconds before
    main() on a loaded machine (the interpreter, a version manager's shims that exec it, imports)."""
    with open("/proc/self/stat") as f:
        ticks = int(f.read().rsplit(")", 1)[1].split()[19])  # field 22, starttime
    since_boot = ticks / os.sysconf("SC_CLK_TCK")
    return time.monotonic() - (time.clock_gettime(time.CLOCK_BOOTTIME) - since_boot)


def doing(what):
    """Notes what the case is doing and has seen so far: a run stopped early says it."""
    _run["doing"] = what


def _interrupted(signum, _frame):
    raise Failure("interrupted by signal %d (%s) %.0f s after the driver started, while %s" % (
        signum, signal.Signals(signum).name, time.monotonic() - _run["t0"], _run["doing"]))


def _out_of_time(_signum, _frame):
    raise Failure("out of time: stopped %.0f s after the driver started, %.0f s before the test's limit of %.0f s, "
                  "while %s" % (time.monotonic() - _run["t0"], _run["margin"], _run["limit"], _run["doing"]))


def _close_scratch(keep):
    while _scratch:
        where = _scratch.pop().close(keep)
        if where:
            log("screenshots, written sound and program output of this run: %s" % where)


def abort(reason):
    """Ends the run at once, from where no exception can reach main() (a callback from C): the
    failure, the files kept, status 1."""
    log("FAIL %s: %s, while %s" % (_run["case"], reason, _run["doing"]))
    _close_scratch(True)
    log("%s: failed after %.0f s" % (_run["case"], time.monotonic() - _run["t0"]))
    os._exit(1)


def main(cases, description, extra_args=None):
    """Parses the command line, runs one case (named first on it, unless there is only one) and
    closes everything it made. A failed run keeps its files (screenshots, written sound, program
    output) under --artifacts and says where. cases: name -> (function(args, checks), whether it
    needs the program). Exit status: 0 passed, 1 failed, SKIP when the program is not built."""
    ap = argparse.ArgumentParser(description=description)
    if len(cases) > 1:
        ap.add_argument("case", choices=sorted(cases))
    ap.add_argument("--app", help="the VelmoApp executable")
    ap.add_argument("--xdnd-drop", required=True)
    ap.add_argument("--xdnd-probe")
    ap.add_argument("--frame-clock", help="the frame_clock preload library (buffer-swap times)")
    ap.add_argument("--track", help="the embedded track's source file")
    ap.add_argument("--artifacts", required=True, help="where a failed run keeps its files")
    ap.add_argument("--keep", action="store_true", help="keep the run's files even when it passes")
    ap.add_argument("--time-limit", type=float, help="seconds the run may take in all (ctest's timeout); it "
                    "stops itself before, as a failure")
    if extra_args:
        extra_args(ap)
    args = ap.parse_args()
    if len(cases) == 1:
        args.case = next(iter(cases))
    for attr in ("app", "xdnd_drop", "xdnd_probe", "frame_clock", "track", "artifacts"):
        if getattr(args, attr):
            setattr(args, attr, os.path.abspath(getattr(args, attr)))
    case, needs_app = cases[args.case]
    if needs_app and not (args.app and os.path.isfile(args.app) and os.access(args.app, os.X_OK)):
        log("SKIP: %s is not built" % args.app)
        return SKIP
    for tool in ("Xvfb", "xdotool", "xwininfo", "xprop", "xdpyinfo", "ffmpeg", "sox", "setpriv"):
        if not shutil.which(tool):
            log("FAIL setup: %s is not installed (tools/install-deps.sh installs it)" % tool)
            return 1
    # A signal, a user's Ctrl+C and the run's own time limit (ctest's kill cannot be caught) end the
    # run through the clean-up below, which keeps the files.
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, _interrupted)
    c = Checks()
    _run.update(case=args.case, t0=_process_start(), limit=args.time_limit)
    if args.time_limit:
        _run["margin"] = min(STOP_MARGIN, args.time_limit / 6)
        signal.signal(signal.SIGALRM, _out_of_time)
        stop_at = _run["t0"] + args.time_limit - _run["margin"]
        signal.setitimer(signal.ITIMER_REAL, max(0.1, stop_at - time.monotonic()))
    try:
        case(args, c)
    except Failure as e:
        c.fail(args.case, str(e))
    except Exception as e:  # a broken driver must fail loudly, not pass
        traceback.print_exc()
        c.fail(args.case, "driver error: %r" % e)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, signal.SIG_IGN)  # the clean-up runs to its end
        _close_scratch(bool(c.failed) or args.keep)
    own = resource.getrusage(resource.RUSAGE_SELF)
    log("%s: %d failed in %.0f s (the driver's own processor time: %.1f s)"
        % (args.case, len(c.failed), time.monotonic() - _run["t0"], own.ru_utime + own.ru_stime))
    return 1 if c.failed else 0


def run_main(cases, description, extra_args=None):
    sys.exit(main(cases, description, extra_args))
