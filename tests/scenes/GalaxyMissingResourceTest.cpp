// Setup in a program built without the shader resources: the fragment source is asked for
// first, so the error names 130. Fails before any GL call, so no window is needed.
#include <gtest/gtest.h>

#include <vector>

#include "Galaxy.h"
#include "cinder/app/AppBasic.h"

TEST(GalaxySetup, MissingShaderResourceNamesTheFragmentSourceFirst) {
  std::vector<float> spectrum(1024, 0.0f);
  Galaxy galaxy(&spectrum, nullptr);
  try {
    galaxy.setup();
    FAIL() << "setup without resources succeeded";
  } catch (const cinder::app::ResourceLoadExc& e) {
    EXPECT_STREQ(e.what(), "Failed to load resource: #130 type: GLSL");
  }
  EXPECT_FALSE(galaxy.getParams());
}
