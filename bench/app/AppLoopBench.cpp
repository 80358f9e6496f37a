// The frame loop's own work per frame, beside the application's hooks and the buffer swap:
// reading the timer, moving the schedule on, and handling the (here empty) message queue.
// Baseline: one read of the timer. Needs an X server for the window.
#include <benchmark/benchmark.h>

#include "cinder/app/testing/AppHarness.h"
#include "kit/app/FramePacer.h"

namespace {

using namespace cinder::app;

struct EmptyApp : AppBasic {};

void BM_TimerRead(benchmark::State& state) {
  EmptyApp app;
  for (auto _ : state) benchmark::DoNotOptimize(app.getElapsedSeconds());
}
BENCHMARK(BM_TimerRead);

void BM_PacerAdvance(benchmark::State& state) {
  detail::FramePacer pacer(80.0);
  pacer.start(0.0);
  double now = 0.0;
  for (auto _ : state) {
    now += 0.0125;
    benchmark::DoNotOptimize(pacer.advance(now));
  }
}
BENCHMARK(BM_PacerAdvance);

// Everything the loop does between one frame's present and the next frame's update when no
// message waits and the frame is late: two timer reads, the schedule, the message queue.
void BM_LoopWorkBetweenFrames(benchmark::State& state) {
  testing::AppHarness harness(new EmptyApp, std::make_shared<RendererGl>(RendererGl::AA_NONE), "bench",
                              testing::AppHarnessOptions{false, {64, 64}});
  detail::FramePacer pacer(80.0);
  pacer.start(harness.app().getElapsedSeconds());
  for (auto _ : state) {
    benchmark::DoNotOptimize(pacer.advance(harness.app().getElapsedSeconds()));
    benchmark::DoNotOptimize(harness.app().getElapsedSeconds());
    harness.pumpEvents();
  }
}
BENCHMARK(BM_LoopWorkBetweenFrames);

// One frame of an application whose hooks do nothing, buffer swap included (llvmpipe):
// width, height, anti-aliasing level.
void BM_EmptyFrame(benchmark::State& state) {
  testing::AppHarness harness(
      new EmptyApp, std::make_shared<RendererGl>(static_cast<RendererGl::AntiAliasing>(state.range(2))),
      "bench",
      testing::AppHarnessOptions{
          false, {static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))}});
  for (auto _ : state) harness.frame();
}
BENCHMARK(BM_EmptyFrame)
    ->Args({64, 64, RendererGl::AA_NONE})
    ->Args({1920, 1080, RendererGl::AA_NONE})
    ->Args({1920, 1080, RendererGl::AA_MSAA_4})
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
