// Runs the launcher's real loop full screen at 80 frames per second with frames that only
// clear, and reports the period between the starts of consecutive frames (mean, spread,
// extremes) and how long the frames' own work took (update to the end of draw, GL finished).
// Usage: app_frame_period [seconds, default 10] [anti-aliasing level, default 5: 16 samples as
// the program asks]. Needs an X server.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cinder/app/AppBasic.h"
#include "cinder/gl/gl.h"

namespace {

using namespace cinder;
using namespace cinder::app;

struct Times {
  std::vector<double> updates, drawn;  // seconds of the application timer
};

class CheapFrames : public AppBasic {
 public:
  CheapFrames(double seconds, Times* times) : mSeconds(seconds), mTimes(times) {}
  void prepareSettings(Settings* settings) override {
    settings->setFrameRate(80.0f);
    settings->setFullScreen(true, FullScreenOptions());
  }
  void update() override {
    const double now = getElapsedSeconds();
    if (mTimes->updates.empty()) mFirst = now;
    mTimes->updates.push_back(now);
    if (now - mFirst >= mSeconds) quit();
  }
  void draw() override {
    gl::clear(ColorA(0, 0, 0, 1));
    glFinish();
    mTimes->drawn.push_back(getElapsedSeconds());
  }

 private:
  double mSeconds, mFirst = 0.0;
  Times* mTimes;
};

void report(const char* what, std::vector<double> values) {
  double sum = 0.0;
  for (double v : values) sum += v;
  const double mean = sum / values.size();
  double squares = 0.0;
  for (double v : values) squares += (v - mean) * (v - mean);
  std::sort(values.begin(), values.end());
  const auto at = [&](double q) { return values[static_cast<size_t>(q * (values.size() - 1))] * 1e3; };
  std::printf(
      "%s: mean %.4f ms, standard deviation %.4f ms; min %.4f, median %.4f, 99th percentile %.4f, "
      "max %.4f ms\n",
      what, mean * 1e3, std::sqrt(squares / values.size()) * 1e3, at(0.0), at(0.5), at(0.99), at(1.0));
}

}  // namespace

int main(int argc, char* argv[]) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const auto level =
      static_cast<RendererGl::AntiAliasing>(argc > 2 ? std::atoi(argv[2]) : RendererGl::AA_MSAA_16);
  Times times;
  auto renderer = std::make_shared<RendererGl>(level);
  if (AppBasic::executeLaunch(new CheapFrames(seconds, &times), renderer, "VelmoApp", argc, argv) != 0)
    return 1;
  if (times.updates.size() < 3) return 1;

  std::vector<double> periods, work;
  for (size_t i = 1; i < times.updates.size(); ++i)
    periods.push_back(times.updates[i] - times.updates[i - 1]);
  for (size_t i = 0; i < times.drawn.size(); ++i) work.push_back(times.drawn[i] - times.updates[i]);
  std::printf("%zu frames over %.3f s, %d samples granted\n", times.updates.size(),
              times.updates.back() - times.updates.front(),
              RendererGl::samplesForLevel(renderer->getGrantedAntiAliasing()));
  report("period", periods);
  report("update+draw", work);
  return 0;
}
