// Kit-internal: the frame loop's schedule, as plain arithmetic on the application timer's
// seconds so that tests can drive it with a clock of their own. No clock, no sleeping, no
// threads: the loop asks it when the next frame is due and does the waiting itself.
#pragma once

#include <cmath>

#include "cinder/KitAssert.h"

namespace cinder::app::detail {

class FramePacer {
 public:
  // A loop that falls further behind than this drops the missed frames instead of running them.
  static constexpr double kMaxLagSeconds = 1.0;

  explicit FramePacer(double framesPerSecond) : mPeriod(1.0 / framesPerSecond) {
    KIT_ASSERT(framesPerSecond > 0.0);
  }

  void start(double now) { mDue = now; }  // the first frame is due at once

  // Called when a frame has been presented at `now` (seconds): moves the schedule on and returns
  // the next frame's due time. A due time at or before `now` means "start the next frame at
  // once", which is how a loop less than kMaxLagSeconds late catches up.
  double advance(double now) {
    if (now - mDue > kMaxLagSeconds) mDue += std::floor((now - mDue) / mPeriod) * mPeriod;
    mDue += mPeriod;
    return mDue;
  }

  double due() const { return mDue; }  // seconds of the application timer

 private:
  double mPeriod;
  double mDue = 0.0;
};

}  // namespace cinder::app::detail
