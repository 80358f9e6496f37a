// The application timer and the resource loader's error, without a window.
#include <gtest/gtest.h>

#include "cinder/app/AppBasic.h"

namespace {

using namespace cinder::app;

struct EmptyApp : AppBasic {};

// The fake clock returns now, and elapsed time counts from construction: at 5000 s it reads 0, and
// after now moves to 5001.25 it reads 1.25. Passing an empty function restores the real clock,
// whose first reading is checked only loosely.
TEST(AppTimer, CountsSecondsSinceTheApplicationWasConstructed) {
  double now = 5000.0;
  cinder::app::testing::setClockForTesting([&now] { return now; });
  {
    EmptyApp app;
    EXPECT_EQ(app.getElapsedSeconds(), 0.0);
    now = 5001.25;
    EXPECT_EQ(app.getElapsedSeconds(), 1.25);
    EXPECT_EQ(getElapsedSeconds(), app.getElapsedSeconds());
  }
  cinder::app::testing::setClockForTesting({});
  EmptyApp app;
  const double first = app.getElapsedSeconds();
  EXPECT_GE(first, 0.0);
  EXPECT_LT(first, 0.5);
  EXPECT_GE(app.getElapsedSeconds(), first);
}

// The message names the identifier and the type but not the path.
TEST(AppResources, MissingResourceNamesItsIdentifierAndType) {
  try {
    loadResource("missing.bin", 999, "XYZ");
    FAIL() << "no exception";
  } catch (const ResourceLoadExc& e) {
    EXPECT_STREQ(e.what(), "Failed to load resource: #999 type: XYZ");
  }
}

}  // namespace
