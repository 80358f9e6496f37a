// The shell's own work per frame, with scenes that do nothing: the spectrum copy, the ramp and
// the overlay path, and one whole update + draw. Each beside a baseline measured in the same run.
// Allocations are counted through a replaced global operator new and reported per iteration:
// after the first frame the per-frame work allocates nothing.
// Needs an X server: xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/shell/bench_shell
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "VelmoApp.h"
#include "VelmoAppProbe.h"
#include "cinder/app/testing/AppHarness.h"

namespace {
std::atomic<size_t> gAllocations{0};
}

// Kept out of line: inlined into their callers, GCC takes the free() here for a mismatch.
[[gnu::noinline]] void* operator new(size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

class IdleScene : public Visualizer {
 public:
  explicit IdleScene(std::vector<float>* spectrum) : Visualizer(nullptr, spectrum) {}
  void activate() override {}
  void deactivate() override {}
  void update(float) override {}
  void draw() override {}
};

// One shell for the whole run, started as the program starts, with idle scenes put in place.
struct Shell {
  Shell() {
    cinder::app::testing::AppHarnessOptions options;
    options.fullScreen = true;
    app = new VelmoApp;
    harness = std::make_unique<cinder::app::testing::AppHarness>(
        app, std::make_shared<cinder::app::RendererGl>(), "VelmoApp", options);
    for (int i = 0; i < 3; ++i) scenes.push_back(std::make_unique<IdleScene>(&probe().spectrum()));
    probe().visualizers() = {scenes[0].get(), scenes[1].get(), scenes[2].get()};
    probe().current() = 0;
    probe().displaySpectrum() = true;
    harness->frame();  // sizes every buffer once
  }
  VelmoAppProbe probe() { return VelmoAppProbe{*app}; }

  VelmoApp* app;
  std::unique_ptr<cinder::app::testing::AppHarness> harness;
  std::vector<std::unique_ptr<IdleScene>> scenes;
};

Shell& shell() {
  static Shell s;
  return s;
}

void reportAllocations(benchmark::State& state, size_t before) {
  state.counters["allocs/iter"] =
      benchmark::Counter(double(gAllocations.load() - before), benchmark::Counter::kAvgIterations);
}

// Baseline: copying 1024 floats.
void BM_CopySpectrumBaseline(benchmark::State& state) {
  std::vector<float> from(1024, 0.25f), to(1024);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(float));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopySpectrumBaseline);

// The per-frame spectrum work of the shell: copy, ramp, overlay path.
void BM_SpectrumCopyRampPath(benchmark::State& state) {
  Shell& s = shell();
  const std::vector<float> magnitudes(1024, 0.01f);
  const size_t before = gAllocations.load();
  for (auto _ : state) {
    s.probe().spectrum() = magnitudes;
    s.probe().ramp();
    s.probe().buildPath();
    benchmark::DoNotOptimize(s.probe().path().getPoints().data());
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_SpectrumCopyRampPath);

// Baseline for a whole frame: the clear alone, finished.
void BM_ClearFrameBaseline(benchmark::State& state) {
  shell();
  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
  }
}
BENCHMARK(BM_ClearFrameBaseline)->Unit(benchmark::kMicrosecond);

// One frame of the shell with idle scenes and the overlay on: update (spectrum request, ramp,
// path, cycle) and draw (clear, matrices, overlay), finished.
void BM_ShellFrame(benchmark::State& state) {
  Shell& s = shell();
  const size_t before = gAllocations.load();
  for (auto _ : state) {
    s.app->update();
    s.app->draw();
    glFinish();
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_ShellFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
