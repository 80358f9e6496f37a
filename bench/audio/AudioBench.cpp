// The audio kit's costs, each beside a baseline measured in the same run: one spectrum request
// against a bare FFTW 2048-point transform with 1024 magnitudes; one 512-frame render block
// through the program's graph (player, two gains and the monitor; compare with the block's
// period, 10.7 ms at 48 kHz); and the start-up of that graph's nodes (decoder open, read-ahead,
// FFT plan). Main thread.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "Analysis.h"
#include "Resources.h"
#include "VelmoApp.h"
#include "VelmoAppProbe.h"
#include "cinder/audio/audio.h"

using namespace cinder::audio;

namespace {

void ContextOpen(benchmark::State& state) {
  // The device opens once per process; the first call is the cost that start-up pays.
  for (auto _ : state) benchmark::DoNotOptimize(Context::master());
}
BENCHMARK(ContextOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

void BareFftw2048(benchmark::State& state) {
  float* in = fftwf_alloc_real(2048);
  fftwf_complex* out = fftwf_alloc_complex(1025);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(2048, in, out, FFTW_ESTIMATE);
  std::vector<float> magnitudes(1024);
  for (int i = 0; i < 2048; ++i) in[i] = i < 512 ? std::sin(float(i) * 0.2f) : 0.0f;
  for (auto _ : state) {
    fftwf_execute(plan);
    for (int k = 0; k < 1024; ++k)
      magnitudes[k] = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]) / 2048.0f;
    benchmark::DoNotOptimize(magnitudes.data());
  }
  fftwf_destroy_plan(plan);
  fftwf_free(out);
  fftwf_free(in);
}
BENCHMARK(BareFftw2048);

// A node that plays a steady tone, so that every request finds a fresh window.
class Tone : public InputNode {
 public:
  Tone() : InputNode(Format().autoEnable(AutoEnable::ON)) {}

 protected:
  size_t ownChannelCount() const override { return 2; }
  void process(float* buffer, size_t frames) override {
    for (size_t c = 0; c < 2; ++c)
      for (size_t i = 0; i < frames; ++i) buffer[c * frames + i] = std::sin(float(mPhase + i) * 0.2f);
    mPhase += frames;
  }

 private:
  size_t mPhase = 0;
};

void SpectrumRequest(benchmark::State& state) {
  Context* ctx = Context::master();
  auto tone = ctx->makeNode(new Tone);
  auto monitor = ctx->makeNode(new MonitorSpectralNode());
  tone->connect(monitor);
  for (auto _ : state) {
    state.PauseTiming();
    ctx->render(nullptr, 512);
    state.ResumeTiming();
    benchmark::DoNotOptimize(monitor->getMagnitudeSpectrum().data());
  }
  tone->disable();
}
BENCHMARK(SpectrumRequest);

// The program's own graph, built by the shell's setupAudio on an application object without a
// window, then rendered here block by block with the device's callback stopped.
void RenderBlockPlayerGainsMonitor(benchmark::State& state) {
  Context* ctx = Context::master();
  VelmoApp app;
  VelmoAppProbe shell{app};
  shell.setupAudio();
  ctx->disable();
  const FilePlayerNodeRef player = shell.player();
  std::vector<float> dest(512 * 2);
  for (auto _ : state) {
    // Keep the player fed, outside the timing. The monitor takes every block whether or not
    // its spectrum is asked for.
    state.PauseTiming();
    // The track's last frames never fill a block: the wait is bounded, and the end restarts it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (player->getNumFramesQueued() < 512 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (!player->isEnabled()) player->start();
    state.ResumeTiming();
    ctx->render(dest.data(), 512);
    benchmark::DoNotOptimize(dest.data());
  }
  player->disable();
  state.counters["block_period_us"] = 512.0 * 1e6 / double(ctx->getSampleRate());
}
BENCHMARK(RenderBlockPlayerGainsMonitor);

// The kit's share of the program's start-up, many times over: its nodes, with the levels and
// formats the shell makes them with, and the read-ahead. (The shell's setupAudio also lists the
// devices and starts the context, once per process.)
void GraphStartUp(benchmark::State& state) {
  Context* ctx = Context::master();
  for (auto _ : state) {
    auto monitor = ctx->makeNode(new MonitorSpectralNode(analysis::monitorFormat()));
    auto player = ctx->makeNode(new FilePlayerNode(
        load(cinder::app::loadResource(RES_INIT_MP3), ctx->getSampleRate()), true, analysis::nodeFormat()));
    auto out = ctx->makeNode(new GainNode(analysis::kOutputGain, analysis::nodeFormat()));
    auto toMonitor = ctx->makeNode(new GainNode(analysis::kAnalysisGain, analysis::nodeFormat()));
    player->connect(out)->connect(ctx->getOutput());
    player->connect(toMonitor)->connect(monitor);
    while (player->getNumFramesQueued() < 1024) std::this_thread::sleep_for(std::chrono::microseconds(50));
    benchmark::DoNotOptimize(monitor->getMagnitudeSpectrum().data());
  }
}
BENCHMARK(GraphStartUp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
