// The frame loop's schedule, driven by a clock the test controls: each simulated frame starts
// when it is due (or at once when the loop is behind) and takes the time the case gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "kit/app/FramePacer.h"

namespace {

using cinder::app::detail::FramePacer;

constexpr double kPeriod = 1.0 / 80.0;

// Start times of `frames` frames of a loop whose frame n takes cost(n) seconds and whose sleep
// overshoots its due time by overshoot(n) seconds.
std::vector<double> simulateLoop(
    int frames, const std::function<double(int)>& cost,
    const std::function<double(int)>& overshoot = [](int) { return 0.0; }) {
  FramePacer pacer(80.0);
  double now = 0.0;
  pacer.start(now);
  std::vector<double> starts;
  for (int n = 0; n < frames; ++n) {
    starts.push_back(now);
    now += cost(n);
    const double due = pacer.advance(now);
    if (due > now) now = due + overshoot(n);
  }
  return starts;
}

// To 1e-12 s: a period kept in float (0.0125f) would be 1.9e-10 s off.
TEST(AppFramePacer, CheapFramesStartOnePeriodApart) {
  const std::vector<double> starts = simulateLoop(1000, [](int) { return 0.002; });
  for (size_t n = 1; n < starts.size(); ++n) ASSERT_NEAR(starts[n] - starts[n - 1], kPeriod, 1e-12) << n;
}

TEST(AppFramePacer, LessThanOneSecondLateCatchesUpBackToBack) {
  // One 0.5 s stall, then frames of 1 ms: the missed frames run back to back until the loop is
  // on time again, and none is dropped.
  const std::vector<double> starts = simulateLoop(400, [](int n) { return n == 0 ? 0.5 : 0.001; });
  int backToBack = 0;
  for (size_t n = 2; n < starts.size(); ++n)
    if (std::abs(starts[n] - starts[n - 1] - 0.001) < 1e-12) ++backToBack;
  // Frame k >= 1 ends at 0.5 s + k ms while frame k + 1 is due at (k + 1) p: behind up to k = 42.
  EXPECT_EQ(backToBack, 42);
  int startedByTwoSeconds = 0;
  for (double t : starts) startedByTwoSeconds += t <= 2.0 + 1e-9;
  EXPECT_EQ(startedByTwoSeconds, 161);  // 0, p, ..., 160p: every frame of the schedule ran
  EXPECT_NEAR(starts.back() - starts[starts.size() - 2], kPeriod, 1e-12);
}

TEST(AppFramePacer, MoreThanOneSecondLateDropsWholePeriods) {
  struct Case {
    double lag;          // how far past its due time the frame ended, seconds
    double expectedDue;  // of the next frame
  } cases[] = {
      {0.005, 10.0125},   // on time: the next period
      {0.5, 10.0125},     // behind: the next period, already past, so it runs at once
      {1.0, 10.0125},     // exactly 1 s is not more than 1 s
      {1.0031, 11.0125},  // 80 whole periods dropped, then one more
      {2.31, 12.3125},    // 184 whole periods dropped (184.8 truncated)
  };
  for (const Case& c : cases) {
    FramePacer pacer(80.0);
    pacer.start(10.0);
    EXPECT_DOUBLE_EQ(pacer.advance(10.0 + c.lag), c.expectedDue) << "lag " << c.lag;
  }
}

TEST(AppFramePacer, MeanPeriodHoldsUnderJitter) {
  // Frames of 0-8 ms and sleeps that wake up to 1.5 ms late: the schedule is absolute, so the
  // jitter does not add up.
  std::mt19937 engine(7);
  std::uniform_real_distribution<double> cost(0.0, 0.008), overshoot(0.0, 0.0015);
  const int frames = 8000;
  const std::vector<double> starts = simulateLoop(
      frames, [&](int) { return cost(engine); }, [&](int) { return overshoot(engine); });
  const double mean = (starts.back() - starts.front()) / (frames - 1);
  EXPECT_NEAR(mean, kPeriod, 1e-6);
}

}  // namespace
