// xdnd-drop: drops files on a window through the X server's drag-and-drop protocol (XDND),
// acting as the drag source a file manager would be. It offers the paths as a text/uri-list,
// sends XdndEnter, XdndPosition and XdndDrop to the target, serves the selection conversion the
// target asks for, and waits for XdndFinished. The target is the XdndAware window under a point
// of the screen or the first window with a given title.
//
//   xdnd-drop [--display D] [--timeout S] (--name TITLE | --at X Y) FILE...
//
// Paths are sent as given after making them absolute: they are not resolved, so dangling links,
// directories and missing files can be dropped too. Exit status: 0 when the target finished the
// drop, 2 on bad usage or no target, 3 when the target refused the data, 4 on a timeout.
#define _DEFAULT_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kXdndVersion = 5 };

typedef struct {
  Display* dpy;
  Window source;
  Window target;  // the XdndAware window; messages go to `proxy`, which may be the same window
  Window proxy;
  Atom aware, proxyAtom, enter, position, status, leave, drop, finished, selection, typeList, actionCopy,
      uriList, targets, utf8, netWmName;
  char* uris;  // the text/uri-list, CRLF-terminated lines
  size_t urisLen;
  double deadline;  // CLOCK_MONOTONIC seconds
} Drag;

static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

static void appendBytes(char** buf, size_t* len, size_t* cap, const char* s, size_t n) {
  if (*len + n + 1 > *cap) {
    *cap = (*len + n + 1) * 2;
    *buf = realloc(*buf, *cap);
    if (!*buf) {
      perror("xdnd-drop");
      exit(2);
    }
  }
  memcpy(*buf + *len, s, n);
  *len += n;
  (*buf)[*len] = '\0';
}

// RFC 3986: everything but the unreserved characters and '/' is percent-encoded, so spaces,
// '%', '#', line breaks and every byte of a non-ASCII UTF-8 name survive the trip.
static void appendUri(char** buf, size_t* len, size_t* cap, const char* path) {
  appendBytes(buf, len, cap, "file://", 7);
  for (const unsigned char* p = (const unsigned char*)path; *p; ++p) {
    int plain = (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') ||
                *p == '-' || *p == '.' || *p == '_' || *p == '~' || *p == '/';
    if (plain) {
      appendBytes(buf, len, cap, (const char*)p, 1);
    } else {
      char esc[4];
      snprintf(esc, sizeof esc, "%%%02X", *p);
      appendBytes(buf, len, cap, esc, 3);
    }
  }
  appendBytes(buf, len, cap, "\r\n", 2);
}

static int getWindowProperty(Display* dpy, Window w, Atom prop, Atom* value) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  int found = 0;
  if (XGetWindowProperty(dpy, w, prop, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
          Success &&
      data && count == 1 && format == 32) {
    *value = (Atom)((unsigned long*)data)[0];
    found = 1;
  }
  if (data) XFree(data);
  return found;
}

static int titleMatches(Drag* d, Window w, const char* title) {
  int match = 0;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  if (XGetWindowProperty(d->dpy, w, d->netWmName, 0, 1024, False, d->utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    match = strcmp((const char*)data, title) == 0;
  }
  if (data) XFree(data);
  if (!match) {
    char* name = NULL;
    if (XFetchName(d->dpy, w, &name) && name) {
      match = strcmp(name, title) == 0;
      XFree(name);
    }
  }
  return match;
}

// Depth first, topmost children first, so that the window a user would see is found.
static Window findByTitle(Drag* d, Window w, const char* title) {
  if (titleMatches(d, w, title)) return w;
  Window root, parent, *children = NULL;
  unsigned int n = 0;
  Window found = None;
  if (XQueryTree(d->dpy, w, &root, &parent, &children, &n)) {
    for (unsigned int i = n; i-- > 0 && found == None;) found = findByTitle(d, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

// The XdndAware window at or above w in the tree, searching down from the root along the point.
static Window awareWindowAt(Drag* d, int x, int y) {
  Window root = DefaultRootWindow(d->dpy), w = root, child;
  int wx, wy;
  Atom version;
  while (XTranslateCoordinates(d->dpy, root, w, x, y, &wx, &wy, &child)) {
    if (w != root && getWindowProperty(d->dpy, w, d->aware, &version)) return w;
    if (child == None) break;
    w = child;
  }
  return None;
}

static void sendClient(Drag* d, Atom type, long l1, long l2, long l3, long l4) {
  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.display = d->dpy;
  ev.xclient.window = d->target;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)d->source;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  XSendEvent(d->dpy, d->proxy, False, NoEventMask, &ev);
  XFlush(d->dpy);
}

static void serveSelection(Drag* d, const XSelectionRequestEvent* req) {
  XEvent reply;
  memset(&reply, 0, sizeof reply);
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = req->display;
  reply.xselection.requestor = req->requestor;
  reply.xselection.selection = req->selection;
  reply.xselection.target = req->target;
  reply.xselection.time = req->time;
  reply.xselection.property = None;
  Atom property = req->property != None ? req->property : req->target;  // obsolete clients send None
  if (req->target == d->uriList) {
    XChangeProperty(d->dpy, req->requestor, property, d->uriList, 8, PropModeReplace,
                    (const unsigned char*)d->uris, (int)d->urisLen);
    reply.xselection.property = property;
  } else if (req->target == d->targets) {
    Atom offered[2] = {d->targets, d->uriList};
    XChangeProperty(d->dpy, req->requestor, property, XA_ATOM, 32, PropModeReplace,
                    (const unsigned char*)offered, 2);
    reply.xselection.property = property;
  }
  XSendEvent(d->dpy, req->requestor, False, NoEventMask, &reply);
  XFlush(d->dpy);
}

// Handles events until a client message of the wanted type arrives from the target; selection
// requests are served meanwhile. Returns 0 on a timeout.
static int waitFor(Drag* d, Atom wanted, XClientMessageEvent* out) {
  for (;;) {
    while (XPending(d->dpy)) {
      XEvent ev;
      XNextEvent(d->dpy, &ev);
      if (ev.type == SelectionRequest) {
        serveSelection(d, &ev.xselectionrequest);
      } else if (ev.type == ClientMessage && ev.xclient.message_type == wanted) {
        *out = ev.xclient;
        return 1;
      }
    }
    double left = d->deadline - now();
    if (left <= 0) return 0;
    struct pollfd pfd = {ConnectionNumber(d->dpy), POLLIN, 0};
    if (poll(&pfd, 1, (int)(left * 1000) + 1) < 0 && errno != EINTR) return 0;
  }
}

static void usage(void) {
  fprintf(stderr, "usage: xdnd-drop [--display D] [--timeout S] (--name TITLE | --at X Y) FILE...\n");
  exit(2);
}

typedef struct {
  const char* display;
  const char* title;  // the target by title, or
  int atX, atY;       // the target under this point (atX < 0: none given)
  double timeout;
} Options;

// The options; returns the index of the first file. Bad usage exits with status 2.
static int parseOptions(int argc, char** argv, Options* o) {
  *o = (Options){NULL, NULL, -1, -1, 10};
  int i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
    if (strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    } else if (strcmp(argv[i], "--display") == 0 && i + 1 < argc) {
      o->display = argv[++i];
    } else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      o->timeout = atof(argv[++i]);
    } else if (strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
      o->title = argv[++i];
    } else if (strcmp(argv[i], "--at") == 0 && i + 2 < argc) {
      o->atX = atoi(argv[++i]);
      o->atY = atoi(argv[++i]);
    } else {
      usage();
    }
  }
  if (i >= argc || (!o->title && o->atX < 0)) usage();
  return i;
}

static void internAtoms(Drag* d) {
  d->aware = XInternAtom(d->dpy, "XdndAware", False);
  d->proxyAtom = XInternAtom(d->dpy, "XdndProxy", False);
  d->enter = XInternAtom(d->dpy, "XdndEnter", False);
  d->position = XInternAtom(d->dpy, "XdndPosition", False);
  d->status = XInternAtom(d->dpy, "XdndStatus", False);
  d->leave = XInternAtom(d->dpy, "XdndLeave", False);
  d->drop = XInternAtom(d->dpy, "XdndDrop", False);
  d->finished = XInternAtom(d->dpy, "XdndFinished", False);
  d->selection = XInternAtom(d->dpy, "XdndSelection", False);
  d->typeList = XInternAtom(d->dpy, "XdndTypeList", False);
  d->actionCopy = XInternAtom(d->dpy, "XdndActionCopy", False);
  d->uriList = XInternAtom(d->dpy, "text/uri-list", False);
  d->targets = XInternAtom(d->dpy, "TARGETS", False);
  d->utf8 = XInternAtom(d->dpy, "UTF8_STRING", False);
  d->netWmName = XInternAtom(d->dpy, "_NET_WM_NAME", False);
}

// The files as the uri-list, relative paths made absolute; returns 0 when the working directory
// cannot be read.
static int listFiles(Drag* d, int count, char** files) {
  size_t cap = 0;
  for (int i = 0; i < count; ++i) {
    if (files[i][0] == '/') {
      appendUri(&d->uris, &d->urisLen, &cap, files[i]);
    } else {
      char cwd[4096];
      if (!getcwd(cwd, sizeof cwd)) {
        perror("xdnd-drop: getcwd");
        return 0;
      }
      size_t n = strlen(cwd) + strlen(files[i]) + 2;
      char* abs = malloc(n);
      snprintf(abs, n, "%s/%s", cwd, files[i]);
      appendUri(&d->uris, &d->urisLen, &cap, abs);
      free(abs);
    }
  }
  return 1;
}

// Sets d->target and the root coordinates the drop is aimed at; returns 0, or the exit status
// (2) with its message written.
static int findTarget(Drag* d, const Options* o, int* rootX, int* rootY) {
  Window root = DefaultRootWindow(d->dpy);
  *rootX = o->atX;
  *rootY = o->atY;
  if (!o->title) {
    d->target = awareWindowAt(d, o->atX, o->atY);
    if (d->target == None) {
      fprintf(stderr, "xdnd-drop: no XdndAware window at %d,%d\n", o->atX, o->atY);
      return 2;
    }
    return 0;
  }
  // The named window may still be mapping; look until the deadline.
  while ((d->target = findByTitle(d, root, o->title)) == None && now() < d->deadline) usleep(50000);
  if (d->target == None) {
    fprintf(stderr, "xdnd-drop: no window titled \"%s\"\n", o->title);
    return 2;
  }
  Atom version;
  if (!getWindowProperty(d->dpy, d->target, d->aware, &version)) {
    fprintf(stderr, "xdnd-drop: window 0x%lx titled \"%s\" is not XdndAware\n", d->target, o->title);
    return 2;
  }
  XWindowAttributes wa;
  Window child;
  XGetWindowAttributes(d->dpy, d->target, &wa);
  XTranslateCoordinates(d->dpy, d->target, root, wa.width / 2, wa.height / 2, rootX, rootY, &child);
  return 0;
}

// The protocol with the target found: returns the exit status, with a message for any but 0.
static int dropOn(Drag* d, int rootX, int rootY) {
  Atom version = 0;
  getWindowProperty(d->dpy, d->target, d->aware, &version);
  long useVersion = (long)version < kXdndVersion ? (long)version : kXdndVersion;
  Atom proxy;
  d->proxy = getWindowProperty(d->dpy, d->target, d->proxyAtom, &proxy) ? proxy : d->target;

  d->source = XCreateSimpleWindow(d->dpy, DefaultRootWindow(d->dpy), -10, -10, 1, 1, 0, 0, 0);
  XChangeProperty(d->dpy, d->source, d->typeList, XA_ATOM, 32, PropModeReplace,
                  (const unsigned char*)&d->uriList, 1);
  XSetSelectionOwner(d->dpy, d->selection, d->source, CurrentTime);
  if (XGetSelectionOwner(d->dpy, d->selection) != d->source) {
    fprintf(stderr, "xdnd-drop: could not own XdndSelection\n");
    return 2;
  }

  XClientMessageEvent reply;
  sendClient(d, d->enter, useVersion << 24, (long)d->uriList, None, None);
  sendClient(d, d->position, 0, ((long)rootX << 16) | (rootY & 0xffff), CurrentTime, (long)d->actionCopy);
  if (!waitFor(d, d->status, &reply)) {
    fprintf(stderr, "xdnd-drop: no XdndStatus from window 0x%lx\n", d->target);
    return 4;
  }
  if (!(reply.data.l[1] & 1)) {
    sendClient(d, d->leave, 0, 0, 0, 0);
    fprintf(stderr, "xdnd-drop: window 0x%lx refuses text/uri-list\n", d->target);
    return 3;
  }
  sendClient(d, d->drop, 0, CurrentTime, 0, 0);
  if (!waitFor(d, d->finished, &reply)) {
    fprintf(stderr, "xdnd-drop: no XdndFinished from window 0x%lx\n", d->target);
    return 4;
  }
  return 0;
}

int main(int argc, char** argv) {
  Options o;
  const int first = parseOptions(argc, argv, &o);
  Drag d;
  memset(&d, 0, sizeof d);
  d.deadline = now() + o.timeout;
  d.dpy = XOpenDisplay(o.display);
  if (!d.dpy) {
    fprintf(stderr, "xdnd-drop: cannot open display %s\n", XDisplayName(o.display));
    return 2;
  }
  internAtoms(&d);
  if (!listFiles(&d, argc - first, argv + first)) return 2;
  int rootX, rootY;
  int status = findTarget(&d, &o, &rootX, &rootY);
  if (status != 0) return status;
  status = dropOn(&d, rootX, rootY);
  if (status != 0) return status;
  XCloseDisplay(d.dpy);
  free(d.uris);
  return 0;
}
