// Linked into every test that opens windows: one connection to the X server, held for the whole
// test process. An X server whose last client disconnects resets itself, and a display opened
// during that reset fails; the window layer then refuses the offscreen driver SDL falls back to.
// Tests open and close windows one after another, and death tests run their children in turn,
// so without a connection held across them the server could reset between two windows.
#include <X11/Xlib.h>

namespace {

struct HeldDisplay {
  HeldDisplay() : display(XOpenDisplay(nullptr)) {}  // null without a display: nothing to hold
  Display* display;                                  // never closed: the connection ends with the process
};

const HeldDisplay held;

}  // namespace
