#!/usr/bin/env python3
"""End-to-end tests of the built VelmoApp, driven from outside the process as a user would.

Each case starts its own Xvfb (1920x1080x24). The tool case drives a bare SDL window there and the
run case starts the program through tools/launch.sh (which starts an Xvfb of its own), both with
SDL's dummy audio driver; the others start the program with SDL's disk audio driver. The cases
check only what the X server and the written sound show: the window, the cursor, screenshots of
the root window, keys sent through XTest, files dropped through XDND by tools/xdnd-drop, and the
float32 stereo samples SDL writes to SDL_DISKAUDIOFILE in real time.

  velmo_e2e.py CASE --app PATH --xdnd-drop PATH [--xdnd-probe PATH] [--frame-clock PATH]
               --track MP3 --artifacts DIR [--keep] [--time-limit SECONDS]
  CASE: tool | run | startup | keys | drops (cases.py); the soak is soak.py

The modules: harness (checks, waits, the command line and clean-up), xserver (the X server and
the user's tools), session (one run of the program), sound (signal maths), pictures (what a
screenshot shows), fixtures (the files given to the program), cases.

Standard library only. Exit status: 0 passed, 1 failed (the reason printed; screenshots, sound
and the program's output kept in a directory that is printed), 77 when the program is not built.
"""

import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the sources

import cases
import harness

if __name__ == "__main__":
    harness.run_main(cases.CASES, "End-to-end tests of the built VelmoApp.")
