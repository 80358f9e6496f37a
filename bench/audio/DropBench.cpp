// A drop, as the user meets it: the shell's own fileDrop on the program's graph (no window), the
// device's render thread playing in real time on SDL's dummy driver. Each case reports, per
// drop, the time until the new file's first frame has been played (the manual time), the time
// the drop held the main thread (and so the picture) in `drop_call_ms`, the bytes the main
// thread read for it in `read_MiB`, and how many blocks played short or silent between the old
// track and the new one in `silent_blocks`. The baseline is the device's block period
// (`block_ms`), the granularity of every figure here.
//
// Fixtures, made once per run in a temporary folder with the ffmpeg command-line tool:
//   ordinary  a 4-minute 44.1 kHz MP3, dropped while the track plays near its start;
//   picture   the same audio behind a 50 MiB cover picture (an ID3 APIC frame: a JPEG marker,
//             then seeded arbitrary bytes);
//   long      a 20-minute 44.1 kHz MP3, dropped while a copy of it plays at 14 minutes; once
//             through fileDrop, once with its three steps by hand and the main thread held up
//             for 200 us between taking the new source and starting it;
//   zeros     4 GiB of zeros named .mp3, which is refused.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "DropFixtures.h"
#include "VelmoApp.h"
#include "VelmoAppProbe.h"
#include "cinder/audio/audio.h"

using namespace cinder::audio;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Made on first use; removed with what it holds when the program ends.
struct FixtureDir {
  fs::path path = fs::temp_directory_path() / ("velmo-drop-bench-" + std::to_string(::getpid()));
  FixtureDir() { fs::create_directories(path); }
  ~FixtureDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const fs::path& fixtureDir() {
  static const FixtureDir dir;
  return dir.path;
}

std::string make(const std::string& name, const std::string& ffmpegArgs) {
  const std::string path = (fixtureDir() / name).string();
  if (!fs::exists(path)) {
    const std::string command = "ffmpeg -y -loglevel error " + ffmpegArgs + " '" + path + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("fixture failed: " + command);
  }
  return path;
}

std::string tone(const std::string& name, int seconds, const std::string& more = "") {
  return make(name, "-f lavfi -i sine=frequency=330:sample_rate=44100:duration=" + std::to_string(seconds) +
                        " -ac 2 -c:a libmp3lame -b:a 128k" + more);
}

std::string withCover(const std::string& audio) {
  const std::string path = (fixtureDir() / "picture.mp3").string();
  if (!fs::exists(path)) velmo::testing::writeBehindCoverPicture(audio, path, size_t(50) << 20, 214);
  return path;
}

// The program's graph, built once: the drops of every case go to the same shell, as in a session.
struct Show {
  VelmoApp app;
  VelmoAppProbe shell{app};
  FilePlayerNodeRef player;

  Show() {
    shell.setupAudio();
    player = shell.player();
  }

  // `path` playing steadily from `atSeconds`: half a second of it played.
  void playFrom(const std::string& path, double atSeconds) {
    app.fileDrop(cinder::app::FileDropEvent({path}));
    const size_t rate = Context::master()->getSampleRate();
    const size_t at = size_t(atSeconds * double(rate));
    if (at > 0) player->seek(at);
    while (player->getReadPosition() < at + rate / 2)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

Show& show() {
  static Show instance;
  return instance;
}

// The drop's three steps by hand, with the main thread held up for `gap` between taking the new
// source and starting it, as a preemption would.
void dropWithGap(Show& s, const std::string& path, std::chrono::microseconds gap) {
  s.player->setSourceFile(load(cinder::loadFile(path), 0));
  s.player->enable();
  std::this_thread::sleep_for(gap);
  s.player->start();
}

void drop(benchmark::State& state, const std::string& before, double atSeconds, const std::string& after,
          std::chrono::microseconds gap = std::chrono::microseconds(-1)) {
  Show& s = show();
  const double blockMs =
      double(Context::master()->getFramesPerBlock()) * 1000.0 / double(Context::master()->getSampleRate());
  double callMs = 0.0, silent = 0.0, readBytes = 0.0;
  for (auto _ : state) {
    s.playFrom(before, atSeconds);
    const size_t underruns = s.player->getNumUnderruns();
    const uint64_t readBefore = velmo::testing::bytesReadByThisThread();
    const auto start = Clock::now();
    if (gap.count() < 0)
      s.app.fileDrop(cinder::app::FileDropEvent({after}));
    else
      dropWithGap(s, after, gap);
    const auto returned = Clock::now();
    readBytes += double(velmo::testing::bytesReadByThisThread() - readBefore);
    while (s.player->getReadPosition() == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    const auto played = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(played - start).count());
    callMs += std::chrono::duration<double, std::milli>(returned - start).count();
    silent += double(s.player->getNumUnderruns() - underruns);
  }
  state.counters["drop_call_ms"] = benchmark::Counter(callMs, benchmark::Counter::kAvgIterations);
  state.counters["silent_blocks"] = benchmark::Counter(silent, benchmark::Counter::kAvgIterations);
  state.counters["read_MiB"] =
      benchmark::Counter(readBytes / double(1 << 20), benchmark::Counter::kAvgIterations);
  state.counters["block_ms"] = blockMs;
}

void DropOrdinary(benchmark::State& state) { drop(state, tone("old.mp3", 240), 1.0, tone("new.mp3", 240)); }
BENCHMARK(DropOrdinary)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void DropBehindCoverPicture(benchmark::State& state) {
  drop(state, tone("old.mp3", 240), 1.0, withCover(tone("untagged.mp3", 240, " -id3v2_version 0")));
}
BENCHMARK(DropBehindCoverPicture)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void DropAfterLongPlay(benchmark::State& state) {
  drop(state, tone("long-old.mp3", 1200), 14 * 60, tone("long-new.mp3", 1200));
}
BENCHMARK(DropAfterLongPlay)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A file with no audio in it: 4 GiB of zeros named .mp3 (sparse: no disk used), as a download
// whose space is reserved but not yet written looks. Refused; the manual time is how long the
// drop held the main thread, against the ordinary drop's drop_call_ms.
void DropZerosNamedMp3(benchmark::State& state) {
  Show& s = show();
  const std::string path = (fixtureDir() / "zeros.mp3").string();
  std::ofstream(path).close();
  fs::resize_file(path, uint64_t(4) << 30);
  s.playFrom(tone("old.mp3", 240), 1.0);
  for (auto _ : state) {
    const auto start = Clock::now();
    s.app.fileDrop(cinder::app::FileDropEvent({path}));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(DropZerosNamedMp3)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void DropAfterLongPlayHeldUp(benchmark::State& state) {
  drop(state, tone("long-old.mp3", 1200), 14 * 60, tone("long-new.mp3", 1200),
       std::chrono::microseconds(200));
}
BENCHMARK(DropAfterLongPlayHeldUp)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
