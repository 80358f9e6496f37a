// The galaxy's per-frame costs. Run under xvfb-run -a -s "-screen 0 1920x1080x24".
//
// UpdateAttributes streams hue and magnitude of all 50,000 stars (400,000 bytes) through one
// mapping; CopyIntoMappedBuffer is the floor for the same bytes on the same path (orphan, map,
// memcpy, unmap): compare the two as a ratio. Frame is the scene's whole frame at 1920 x 1080
// with the default 10,000 stars, clear to swap, finished on the GL, beside an empty frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "GalaxyProbe.h"
#include "TestWindow.h"
#include "cinder/gl/gl.h"

namespace {

velmo::testing::TestWindow& window() {
  static velmo::testing::TestWindow instance(1920, 1080);
  return instance;
}

std::vector<float> randomSpectrum() {
  std::mt19937 engine(1);
  std::uniform_real_distribution<float> level(0.0f, 1.0f);
  std::vector<float> spectrum(1024);
  for (float& value : spectrum) value = level(engine);
  return spectrum;
}

void UpdateAttributes(benchmark::State& state) {
  window();
  std::vector<float> spectrum = randomSpectrum();
  Galaxy galaxy(&spectrum, nullptr);
  galaxy.setup();
  GalaxyProbe probe{galaxy};
  for (auto _ : state) probe.updateAttributes();
  glFinish();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 400000);
}
BENCHMARK(UpdateAttributes);

void CopyIntoMappedBuffer(benchmark::State& state) {
  window();
  const std::vector<float> source(100000, 0.5f);
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  for (auto _ : state) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, 400000, nullptr, GL_STREAM_DRAW);
    void* data = glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
    std::memcpy(data, source.data(), 400000);
    glUnmapBuffer(GL_ARRAY_BUFFER);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  glDeleteBuffers(1, &buffer);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 400000);
}
BENCHMARK(CopyIntoMappedBuffer);

// The frame's floor on this machine: clear, swap and finish with nothing drawn.
void EmptyFrame(benchmark::State& state) {
  velmo::testing::TestWindow& screen = window();
  for (auto _ : state) {
    screen.beginFrame();
    screen.swap();
    glFinish();
  }
}
BENCHMARK(EmptyFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// state.range(0): the level of every bin, in percent. The embedded track keeps most bins near
// 10 % or below; 100 % is the upper bound, every star a 75-pixel sprite.
void Frame(benchmark::State& state) {
  velmo::testing::TestWindow& screen = window();
  std::vector<float> spectrum(1024, static_cast<float>(state.range(0)) / 100.0f);
  Galaxy galaxy(&spectrum, nullptr);
  galaxy.setup();
  galaxy.activate();
  for (auto _ : state) {
    screen.beginFrame();
    galaxy.update(1.0f / 80.0f);
    cinder::gl::pushModelView();
    cinder::gl::translate(cinder::Vec2f(960.0f, 540.0f));
    galaxy.draw();
    cinder::gl::popModelView();
    screen.swap();
    glFinish();
  }
  galaxy.deactivate();
}
BENCHMARK(Frame)
    ->ArgName("level%")
    ->Arg(0)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
