// The readers on real files made at test time: formats, rates, channel counts, and the bad
// files a user can drop, each of which must fail at once with a text naming reader and path.
#include <sys/stat.h>

#include <algorithm>

#include "AudioTestSupport.h"

using namespace cinder::audio;
using audiotest::scratch;

namespace {

// One second of a 440 Hz sine in the given container, made by the ffmpeg tool.
std::string makeTone(const std::string& name, const std::string& codecArgs, int rate = 44100,
                     int channels = 2) {
  const std::string path = scratch(name);
  audiotest::run("ffmpeg -y -loglevel error -f lavfi -i 'sine=frequency=440:sample_rate=" +
                 std::to_string(rate) + ":duration=1' -af 'volume=2,aformat=channel_layouts=" +
                 (channels == 1   ? std::string("mono")
                  : channels == 6 ? "5.1"
                                  : "stereo") +
                 "' " + codecArgs + " '" + path + "'");
  return path;
}

std::string writeText(const std::string& name, const std::string& text) {
  const std::string path = scratch(name);
  std::ofstream(path) << text;
  return path;
}

std::string cutCopy(const std::string& from, const std::string& name, double fraction, size_t bytes = 0) {
  std::ifstream in(from, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), {});
  const std::string path = scratch(name);
  std::ofstream(path, std::ios::binary)
      << data.substr(0, bytes ? bytes : size_t(double(data.size()) * fraction));
  return path;
}

}  // namespace

TEST(AudioReader, ReadsEveryFormatAtItsPitchAndLength) {
  struct Case {
    std::string name, codec;
    int rate, channels;
    size_t expectChannels;
  };
  const Case cases[] = {
      {"tone.mp3", "-c:a libmp3lame -b:a 128k", 44100, 2, 2},
      {"tone.wav", "-c:a pcm_s16le", 44100, 2, 2},
      {"tone.flac", "-c:a flac", 44100, 2, 2},
      {"tone.ogg", "-c:a libvorbis", 44100, 2, 2},
      {"tone-ffmpeg.OGG", "-f ogg -c:a libvorbis", 44100, 2, 2},  // capitals: the FFmpeg reader
      {"tone-22k.wav", "-c:a pcm_s16le", 22050, 2, 2},
      {"tone-mono.mp3", "-c:a libmp3lame", 44100, 1, 1},
      {"tone-6ch.flac", "-c:a flac", 48000, 6, 2},
      {"tone-6ch.ogg", "-c:a libvorbis", 48000, 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = makeTone(c.name, c.codec, c.rate, c.channels);
    SourceFileRef source = load(cinder::loadFile(path), 48000);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->getSampleRate(), 48000u);
    EXPECT_EQ(source->getNativeSampleRate(), size_t(c.rate));
    EXPECT_EQ(source->getNumChannels(), c.expectChannels);
    const std::vector<float> all = audiotest::readAll(*source);
    const size_t frames = all.size() / source->getNumChannels();
    EXPECT_NEAR(double(frames), 48000.0, 48000.0 * 0.05);
    EXPECT_NEAR(double(source->getNumFrames()), 48000.0, 48000.0 * 0.05);
    std::vector<float> left(frames);
    float peak = 0.0f;
    for (size_t i = 0; i < frames; ++i) {
      left[i] = all[i * source->getNumChannels()];
      peak = std::max(peak, std::abs(left[i]));
    }
    EXPECT_NEAR(audiotest::frequencyOf(left, 48000.0), 440.0, 2.0) << "pitch kept through the conversion";
    EXPECT_GT(peak, 0.05f) << "sound, not silence";
    EXPECT_LT(peak, 1.01f);
  }
}

TEST(AudioReader, ReadsFromMemoryAndSeeks) {
  const std::string path = makeTone("memory.mp3", "-c:a libmp3lame");
  std::ifstream in(path, std::ios::binary);
  static std::string bytes((std::istreambuf_iterator<char>(in)), {});
  SourceFileRef source = load(cinder::DataSource::fromMemory(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                             bytes.size(), "../resources/memory.mp3"),
                              0);
  EXPECT_EQ(source->getSampleRate(), 44100u);
  const std::vector<float> all = audiotest::readAll(*source);
  source->seek(1000);
  std::vector<float> again(2 * 16);
  ASSERT_EQ(source->read(again.data(), 16), 16u);
  for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i], all[2000 + i]) << i;
}

TEST(AudioReader, EmptyDataInMemoryFailsForEitherReader) {
  // Empty data has no buffer at all; reading it must not touch one (found by fuzzing).
  for (const char* name : {"empty.ogg", "empty.mp3"}) {
    EXPECT_THROW(load(cinder::DataSource::fromMemory(nullptr, 0, name), 0), AudioFileExc) << name;
  }
}

TEST(AudioReader, NonFiniteSamplesComeOutAsZero) {
  std::vector<float> samples = audiotest::sine(440, 48000, 4800, 1);
  samples[10] = std::nanf("");
  samples[20] = INFINITY;
  samples[30] = -INFINITY;
  audiotest::writeWav(scratch("nonfinite.wav"), 48000, 1, samples, true);
  SourceFileRef source = load(cinder::loadFile(scratch("nonfinite.wav")), 0);
  const std::vector<float> all = audiotest::readAll(*source);
  ASSERT_EQ(all.size(), samples.size());
  for (size_t i = 0; i < all.size(); ++i) {
    ASSERT_TRUE(std::isfinite(all[i])) << i;
    if (i == 10 || i == 20 || i == 30) {
      EXPECT_EQ(all[i], 0.0f);
    }
  }
}

TEST(AudioReader, AnMp3CutInItsDataPlaysWhatDecodes) {
  const std::string whole = makeTone("whole.mp3", "-c:a libmp3lame");
  const std::string cut = cutCopy(whole, "cut-data.mp3", 0.5);
  SourceFileRef source = load(cinder::loadFile(cut), 0);
  const size_t frames = audiotest::readAll(*source).size() / 2;
  EXPECT_GT(frames, 44100u / 4);
  EXPECT_LT(frames, 44100u * 3 / 4);
}

TEST(AudioReader, BadFilesFailClearlyAtOnce) {
  const std::string good = makeTone("good.mp3", "-c:a libmp3lame");
  const std::string dir = scratch("a-directory.mp3");
  audiotest::fs::create_directories(dir);
  const std::string fifo = scratch("a-fifo.mp3");
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string random(20000, '\0');
  uint32_t state = 214;
  for (char& ch : random) ch = char((state = state * 1664525u + 1013904223u) >> 24);
  std::ofstream(scratch("random.mp3"), std::ios::binary) << random;
  audiotest::writeWav(scratch("absurd-rate.wav"), 2000000, 2, audiotest::sine(440, 48000, 4800, 2));
  audiotest::writeWav(scratch("too-slow.wav"), 4, 1, audiotest::sine(1, 4, 400, 1));
  audiotest::writeWav(scratch("16ch.wav"), 48000, 16, std::vector<float>(16 * 4800, 0.1f));
  // A playlist in disguise, naming a file that really exists: it must not be followed.
  const std::string playlist =
      writeText("playlist.mp3", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\n" +
                                    good + "\n#EXT-X-ENDLIST\n");
  writeText("concat.mp3", "ffconcat version 1.0\nfile '" + good + "'\n");

  struct Case {
    std::string path, readerPrefix;
  };
  const std::string ffmpeg = "SourceFileFfmpeg: Failed to open ";
  const std::string vorbis = "Failed to open Ogg Vorbis file with error: ";
  const Case cases[] = {
      {scratch("missing.mp3"), ffmpeg},
      {scratch("missing.ogg"), vorbis},
      {writeText("empty.mp3", ""), ffmpeg},
      {writeText("text.mp3", "This is not music at all, just some words.\n"), ffmpeg},
      {writeText("text.ogg", "This is not music at all, just some words.\n"), vorbis},
      {writeText("text.OGG", "This is not music at all, just some words.\n"), ffmpeg},
      {dir, ffmpeg},
      {fifo, ffmpeg},
      {cutCopy(good, "cut-header.mp3", 0.0, 200), ffmpeg},
      {scratch("random.mp3"), ffmpeg},
      {scratch("absurd-rate.wav"), ffmpeg},
      {scratch("too-slow.wav"), ffmpeg},
      {scratch("16ch.wav"), ffmpeg},
      {playlist, ffmpeg},
      {scratch("concat.mp3"), ffmpeg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    audiotest::withWatchdog([&] {
      try {
        load(cinder::loadFile(c.path), 48000);
        ADD_FAILURE() << "opened";
      } catch (const AudioFileExc& exc) {
        const std::string text = exc.what();
        EXPECT_EQ(text.rfind(c.readerPrefix, 0), 0u) << text;
        EXPECT_NE(text.find(c.path), std::string::npos) << text;
        EXPECT_GT(text.size(), c.readerPrefix.size() + c.path.size() + 5) << "a reason follows: " << text;
      }
    });
  }
}
