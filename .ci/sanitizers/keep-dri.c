// Preloaded into the GL tests of .ci/sanitize asan. Mesa's GLX unloads its DRI driver
// (swrast_dri.so, which holds llvmpipe) when SDL closes the X display, and GLVND loads and
// unloads Mesa's EGL vendor library (libEGL_mesa.so) while a window falls back to fewer samples,
// long before LeakSanitizer scans the heap at exit. Blocks Mesa still points at from its own
// data (a multisampled visual leaves two small ones) are then pointed at by nothing and
// reported as leaks from an unnamed module, which no suppression can match. Kept mapped, Mesa's
// data is scanned like any other library's and those blocks are found. Other libraries unload
// as usual.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

int dlclose(void* handle) {
  static int (*next)(void*);
  if (!next) next = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
  struct link_map* map = NULL;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
      (strstr(map->l_name, "/dri/") || strstr(map->l_name, "_mesa.so")))
    return 0;
  return next(handle);
}
