// Dropped files through the shell's own drop path: the kit's real window and event path (SDL
// drop events) into VelmoApp::fileDrop, with the audio device at 48 kHz (SDL's dummy driver,
// whose render thread plays in real time). Files that cannot be read, several files at once,
// short files at other rates, files deleted or replaced right after their drop, the change from
// one track to the next, and a list of no paths. Fixture files are made at test time.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AudioTestSupport.h"
#include "VelmoApp.h"
#include "VelmoAppProbe.h"
#include "cinder/app/testing/AppHarness.h"

using cinder::app::KeyEvent;
using cinder::app::testing::AppHarness;
using namespace velmo::testing;

namespace {

// Keeps what the player plays (its first channel), from the render thread, into room made
// beforehand. Connected to the output beside the program's graph, and silent there.
class Recorder : public cinder::audio::Node {
 public:
  explicit Recorder(size_t capacity) : mSamples(capacity) {}
  void record(bool on) { mOn = on; }
  // What was recorded; only while not recording.
  std::vector<float> samples() const { return {mSamples.begin(), mSamples.begin() + long(mCount.load())}; }

 protected:
  void process(float* buffer, size_t frames) override {
    if (mOn) {
      const size_t at = mCount.load(std::memory_order_relaxed), n = std::min(frames, mSamples.size() - at);
      std::copy_n(buffer, n, mSamples.begin() + long(at));
      mCount.store(at + n, std::memory_order_release);
    }
    std::fill_n(buffer, frames * mNumChannels, 0.0f);
  }

 private:
  std::vector<float> mSamples;
  std::atomic<size_t> mCount{0};
  std::atomic<bool> mOn{false};
};

// The longest run of samples that are all but silent.
size_t longestSilence(const std::vector<float>& samples) {
  size_t longest = 0, run = 0;
  for (float s : samples) {
    run = std::abs(s) < 1e-3f ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

class ShellDropTest : public ::testing::Test {
 protected:
  void start() {
    app = new VelmoApp;
    harness = std::make_unique<AppHarness>(app, std::make_shared<cinder::app::RendererGl>(), "VelmoApp");
    ASSERT_EQ(cinder::audio::Context::master()->getSampleRate(), 48000u) << "the device these cases assume";
  }
  void SetUp() override { std::filesystem::create_directories(scratchDir()); }
  void TearDown() override {
    harness.reset();
    std::filesystem::remove_all(scratchDir());
  }

  VelmoAppProbe probe() { return VelmoAppProbe{*app}; }

  // Frames go on while the render thread plays, until the player has reached the end of its
  // source; false when it does not within the limit.
  bool playToTheEnd(std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!probe().player()->isEof()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      harness->frame();
      SDL_Delay(5);
    }
    return true;
  }

  std::string tone(const std::string& name, double seconds) {
    const std::string path = scratch(name);
    run("sox -n -r 44100 -c 2 '" + path + "' synth " + std::to_string(seconds) + " sine 440");
    return path;
  }
  std::string file(const std::string& name, const std::string& content) {
    const std::string path = scratch(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  VelmoApp* app = nullptr;
  std::unique_ptr<AppHarness> harness;
};

TEST_F(ShellDropTest, UnreadableFilesAreReportedInOneLineAndTheTrackPlaysOn) {
  start();
  auto player = probe().player();
  const auto trackSource = player->getSourceFile();
  const std::string bad[] = {
      scratch("missing.mp3"),
      file("empty.mp3", ""),
      file("text.mp3", "this is not audio at all\n"),
      file("text.ogg", "OggS? no, just text\n"),
      scratchDir().string(),
  };
  for (const std::string& path : bad) {
    SCOPED_TRACE(path);
    const size_t before = player->getReadPosition();
    ::testing::internal::CaptureStderr();
    harness->dropFiles({path});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(path), std::string::npos) << "the message names the file: " << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_EQ(player->getSourceFile(), trackSource);
    EXPECT_TRUE(player->isEnabled());
    EXPECT_GE(player->getReadPosition(), before) << "the track goes on where it was";
  }
}

TEST_F(ShellDropTest, FirstOfSeveralFilesPlaysFromItsStartEvenWhenPaused) {
  start();
  auto player = probe().player();
  const std::string first = tone("first.wav", 1.0), second = tone("second.wav", 2.0);
  harness->sendKey(KeyEvent::KEY_SPACE);  // paused
  ASSERT_FALSE(player->isEnabled());

  harness->dropFiles({first, second, second});
  EXPECT_TRUE(player->isEnabled());
  EXPECT_FALSE(player->isEof());
  const size_t rate = player->getSourceFile()->getSampleRate();
  EXPECT_NEAR(double(player->getNumFrames()) / double(rate), 1.0, 0.05) << "the first file, not the others";
  EXPECT_LT(player->getReadPosition(), rate / 4) << "played from its start";
}

TEST_F(ShellDropTest, ShortFilesAtOtherRatesPlayAndEnd) {
  // A file shorter than the resampler's filter, at a rate the device does not have: it must be
  // converted, played whole and ended like any other. MPEG audio has no 96 kHz rate.
  struct Format {
    std::string ext, codec;
    bool exactLength;  // MP3 frames carry padding that decoders trim only roughly
  };
  const Format formats[] = {{"wav", "", true},
                            {"ogg", "-c:a libvorbis", true},
                            {"flac", "-c:a flac", true},
                            {"mp3", "-c:a libmp3lame", false}};
  start();
  auto player = probe().player();
  for (const Format& format : formats) {
    for (int rate : {22050, 44100, 96000}) {
      if (format.ext == "mp3" && rate == 96000) continue;
      for (size_t frames : {1, 16, 32}) {
        const std::string name = "short-" + std::to_string(frames) + "-" + std::to_string(rate);
        SCOPED_TRACE(name + "." + format.ext);
        const std::string path = shortTone(name, format.ext, format.codec, rate, frames);

        ::testing::internal::CaptureStderr();
        harness->dropFiles({path});
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "") << "no complaint";
        ASSERT_EQ(player->getSourceFile()->getPath(), path) << "the drop took";
        EXPECT_EQ(player->getSourceFile()->getSampleRate(), 48000u);
        ASSERT_TRUE(playToTheEnd()) << "it ends";
        EXPECT_FALSE(player->isEnabled());
        EXPECT_FALSE(harness->quitRequested());
        if (format.exactLength)
          EXPECT_EQ(player->getReadPosition(), size_t(std::llround(double(frames) * 48000.0 / rate)));
        else
          EXPECT_GT(player->getReadPosition(), 0u) << "it played";
      }
    }
  }
}

TEST_F(ShellDropTest, AFileDeletedOrReplacedRightAfterItsDropPlaysOnAsDropped) {
  // 44.1 kHz, so the drop converts it to the device's rate; the start after the change rewinds
  // it. Both must read the file as it was when dropped, not whatever has its name now.
  start();
  auto player = probe().player();
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "deleted");
    const std::string path = tone("dropped.wav", 0.5);
    harness->dropFiles({path});
    ASSERT_EQ(player->getSourceFile()->getPath(), path);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    if (replace) tone("dropped.wav", 0.1);

    ::testing::internal::CaptureStderr();
    player->start();
    const bool ended = playToTheEnd();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(player->getReadPosition(), 24000u) << "all of the half second it had at 48 kHz";
    EXPECT_EQ(err, "");
  }
}

TEST_F(ShellDropTest, ADropReplacesThePlayingTrackWithoutSilence) {
  // From a long track at 8 minutes to a long file, the read thread made to take the new source
  // before the drop starts it (the order a preemption of the main thread gives); and to a file
  // behind a 50 MB cover picture. The old track must play until the new file's first frames,
  // which come from its start: not one block short or silent between them.
  start();
  auto player = probe().player();
  const std::string longTrack = scratch("long.mp3");
  run("ffmpeg -y -loglevel error -f lavfi -i sine=frequency=500:sample_rate=22050:duration=600 "
      "-ac 1 -c:a libmp3lame -b:a 32k '" +
      longTrack + "'");
  const std::string longCopy = scratch("long-copy.mp3");
  std::filesystem::copy_file(longTrack, longCopy, std::filesystem::copy_options::overwrite_existing);
  const std::string covered = scratch("covered.mp3");
  run("ffmpeg -y -loglevel error -f lavfi -i color=c=gray:s=4096x4096 -frames:v 1 -compression_level 0 '" +
      scratch("cover.png") + "'");
  run("ffmpeg -y -loglevel error -f lavfi -i sine=frequency=700:sample_rate=44100:duration=20 -i '" +
      scratch("cover.png") +
      "' -map 0:a -map 1:v -c:v copy -disposition:v attached_pic "
      "-c:a libmp3lame -id3v2_version 3 '" +
      covered + "'");
  auto recorder = cinder::audio::Context::master()->makeNode(new Recorder(30 * 48000));
  player->connect(recorder)->connect(cinder::audio::Context::master()->getOutput());
  cinder::audio::testing::setSourceChangesTakenAtOnceForTesting(true);

  struct Case {
    std::string name, before;
    size_t at;  // seconds
    std::string after;
  };
  const Case cases[] = {{"after a long play", longTrack, 8 * 60, longCopy},
                        {"cover picture", longTrack, 10, covered}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness->dropFiles({c.before});
    player->seek(c.at * 48000);
    const auto playing = [&](size_t frames) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (player->getReadPosition() < frames)
        if (std::chrono::steady_clock::now() > deadline) return false;
      return true;
    };
    ASSERT_TRUE(playing(c.at * 48000 + 24000)) << "the old track plays at " << c.at << " s";

    const size_t underruns = player->getNumUnderruns();
    recorder->record(true);
    harness->dropFiles({c.after});
    ASSERT_EQ(player->getSourceFile()->getPath(), c.after);
    const bool started = playing(24000);
    recorder->record(false);
    ASSERT_TRUE(started) << "the new file plays";
    EXPECT_EQ(player->getNumUnderruns(), underruns) << "blocks played short between the tracks";
    const std::vector<float> heard = recorder->samples();
    EXPECT_LT(longestSilence(heard), 64u) << "silence between the tracks, in " << heard.size() << " samples";
  }
  cinder::audio::testing::setSourceChangesTakenAtOnceForTesting(false);
}

TEST_F(ShellDropTest, AnEmptyListOfPathsChangesNothing) {
  // The kit never delivers a drop without paths, so the hook is called directly.
  start();
  auto player = probe().player();
  const auto source = player->getSourceFile();
  EXPECT_NO_THROW(app->fileDrop(cinder::app::FileDropEvent{}));
  EXPECT_EQ(player->getSourceFile(), source);
  EXPECT_TRUE(player->isEnabled());
}

}  // namespace
