// frame_clock: an LD_PRELOAD shim that writes the monotonic time of every SDL_GL_SwapWindow call
// (one line per frame, nanoseconds) to the file named by VELMO_FRAME_LOG, then swaps. The soak
// run and the end-to-end cases take frame times from it without any help from the program. Main
// thread only, as SDL's swap is.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Window SDL_Window;

void SDL_GL_SwapWindow(SDL_Window* window) {
  static void (*real)(SDL_Window*) = NULL;
  static FILE* log = NULL;
  static int opened = 0;
  if (!real) real = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
  if (!opened) {
    opened = 1;
    const char* path = getenv("VELMO_FRAME_LOG");
    if (path) log = fopen(path, "w");
    // Line by line, so that a test reading the file while the program runs sees every frame so far.
    if (log) setvbuf(log, NULL, _IOLBF, 0);
  }
  real(window);
  if (log) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    fprintf(log, "%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
  }
}
