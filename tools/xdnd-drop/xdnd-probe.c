// xdnd-probe: a bare SDL window that prints every dropped path, so that xdnd-drop can be checked
// against the same SDL drop handling the visualiser uses. Each path is printed as hex bytes
// ("drop 2f746d70...") so that names with spaces, line breaks and non-ASCII characters compare
// exactly; "complete" follows each drop, "ready" comes once the window is mapped. Quits after
// --drops N completed drops, or after 30 s.
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  int wanted = argc > 2 && strcmp(argv[1], "--drops") == 0 ? atoi(argv[2]) : 1;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "xdnd-probe: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("xdnd-probe", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
  if (!window) {
    fprintf(stderr, "xdnd-probe: %s\n", SDL_GetError());
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  int done = 0;
  Uint32 start = SDL_GetTicks();
  while (done < wanted && SDL_GetTicks() - start < 30000) {
    SDL_Event ev;
    if (!SDL_WaitEventTimeout(&ev, 100)) continue;
    if (ev.type == SDL_DROPFILE) {
      printf("drop ");
      for (const unsigned char* p = (const unsigned char*)ev.drop.file; *p; ++p) printf("%02x", *p);
      printf("\n");
      SDL_free(ev.drop.file);
    } else if (ev.type == SDL_DROPCOMPLETE) {
      printf("complete\n");
      ++done;
    } else if (ev.type == SDL_QUIT) {
      break;
    }
    fflush(stdout);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return done == wanted ? 0 : 1;
}
