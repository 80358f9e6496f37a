// Frame time of the tree scene on the software renderer at 1920 x 1080, beside an empty frame
// (the shell's clear alone) measured in the same run. Run under an X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/scenes/bench_scenes
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "SceneHarness.h"
#include "Tree.h"

namespace {

using namespace velmo::testing;

void runFrames(benchmark::State& state, Visualizer* scene, std::vector<float>* spectrum) {
  SceneApp* app = nullptr;
  auto harness = makeSceneHarness(app);
  std::minstd_rand noise(1);
  if (scene) {
    scene->setup();
    scene->activate();
    app->scene = scene;
  }
  for (auto _ : state) {
    for (float& v : *spectrum) v = static_cast<float>(noise() % 1000) / 1000.0f;
    if (scene) scene->update(1.0f / 80.0f);
    harness->updateAndDraw();
    glFinish();
  }
}

void BM_EmptyFrame(benchmark::State& state) {
  std::vector<float> spectrum(1024, 0.0f);
  runFrames(state, nullptr, &spectrum);
}

void BM_TreeFrame(benchmark::State& state) {
  std::vector<float> spectrum(1024, 0.0f);
  Tree tree(&spectrum, nullptr);
  runFrames(state, &tree, &spectrum);
}

BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
