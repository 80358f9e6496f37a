// Without an output device the context refuses to exist, with a text naming the driver and
// SDL's reason, rather than handing out an output node that renders nowhere.
#include <cstdlib>

#include "AudioTestSupport.h"

TEST(AudioNoDevice, TheContextFailsNamingTheDriverAndTheReason) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  try {
    cinder::audio::Context::master();
    FAIL() << "a context without a device";
  } catch (const std::runtime_error& exc) {
    const std::string text = exc.what();
    EXPECT_NE(text.find("no-such-driver"), std::string::npos) << text;
    EXPECT_NE(text.find("SDL audio"), std::string::npos) << text;
    EXPECT_GT(text.size(), 40u) << text;
  }
}
