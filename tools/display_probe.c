// display-probe: opens the X display that DISPLAY names, as SDL's X11 driver does when VelmoApp
// starts, and closes it again. Exit status 0 when it opens; 1 when it does not, with a line
// naming the display on standard error (after any reason the server gave). tools/run.sh asks it
// when DISPLAY is set, so that a display that cannot be opened (an ssh session's stale variable,
// a stopped X server) gets the script's own Xvfb instead of a show nobody sees.
// Depends on libX11 only.
#include <X11/Xlib.h>
#include <stdio.h>

int main(void) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "cannot open display \"%s\"\n", XDisplayName(NULL));
    return 1;
  }
  XCloseDisplay(dpy);
  return 0;
}
