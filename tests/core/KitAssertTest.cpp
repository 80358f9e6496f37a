// The kit's invariant checks stay on in the build under test (RelWithDebInfo defines NDEBUG):
// a broken one stops the process with its place and condition; a kept one costs nothing else.
#include <gtest/gtest.h>

#include "cinder/KitAssert.h"

namespace {

int checkedHalf(int even) {
  KIT_ASSERT(even % 2 == 0 && "only even numbers halve");
  return even / 2;
}

TEST(KitAssertDeathTest, AFailedCheckAbortsWithItsPlaceAndConditionWhateverTheBuildType) {
  EXPECT_EQ(checkedHalf(8), 4);
  EXPECT_DEATH(
      checkedHalf(7),
      "KitAssertTest.cpp:[0-9]+: checkedHalf: check failed: even % 2 == 0 && \"only even numbers halve\"");
}

}  // namespace
