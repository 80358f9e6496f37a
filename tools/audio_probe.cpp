// audio-probe: opens the default sound output the way VelmoApp does (the kit's master audio
// context) and closes it again. Exit status 0 when it opens; 1 when it does not, with the reason
// as the last line on standard error. tools/run.sh asks it before starting the program, so that
// a machine without a sound device still gets the show.
// Depends on the kit's audio library (SDL2 audio underneath). Main thread only.
#include <cstdio>
#include <exception>

#include "cinder/audio/Context.h"

int main() {
  try {
    cinder::audio::Context::master();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
