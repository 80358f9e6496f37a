// The readers on real files made at test time: formats, rates, channel counts and layouts,
// files too short for the resampler, files deleted or replaced after opening, data that stops
// decoding, and the bad files a user can drop, each of which must fail at once with its
// reader's sentence, the path and the reason.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "AudioTestSupport.h"
#include "DropFixtures.h"

using namespace cinder::audio;
using namespace velmo::testing;

namespace {

// One second of a 440 Hz sine in the given container, made by the ffmpeg tool.
std::string makeTone(const std::string& name, const std::string& codecArgs, int rate = 44100,
                     int channels = 2) {
  const std::string path = scratch(name);
  run("ffmpeg -y -loglevel error -f lavfi -i 'sine=frequency=440:sample_rate=" + std::to_string(rate) +
      ":duration=1' -af 'volume=2,aformat=channel_layouts=" +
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

// Links of a chained file, as `cat` joins them (recorders and internet radio write such
// files): each link must be heard in its place, at its pitch, for its length.
struct Link {
  double seconds;
  int rate, channels;
  double hz;
};

// The links, each encoded by sox (by ffmpeg for Opus) and joined end to end into one file.
std::string chainOf(const std::string& name, const std::vector<Link>& links) {
  const bool opus = name.ends_with(".opus");
  const std::string path = scratch(name);
  std::ofstream joined(path, std::ios::binary);
  for (size_t i = 0; i < links.size(); ++i) {
    const Link& l = links[i];
    const std::string part = scratch(name + "-" + std::to_string(i) + (opus ? ".opus" : ".ogg"));
    if (opus)
      run("ffmpeg -y -loglevel error -f lavfi -i 'sine=frequency=" + std::to_string(l.hz) +
          ":sample_rate=48000:duration=" + std::to_string(l.seconds) + "' -af volume=2 -ac " +
          std::to_string(l.channels) + " -c:a libopus '" + part + "'");
    else
      run("sox -n -r " + std::to_string(l.rate) + " -c " + std::to_string(l.channels) + " '" + part +
          "' synth " + std::to_string(l.seconds) + " sine " + std::to_string(l.hz) + " vol 0.5");
    joined << std::ifstream(part, std::ios::binary).rdbuf();
  }
  return path;
}

// Each link in order at its pitch and for its length in what `source` delivers from where it
// stands, and a length that says what is delivered.
void expectLinks(SourceFile& source, const std::vector<Link>& links, const std::string& when) {
  SCOPED_TRACE(when);
  const std::vector<float> all = readAll(source);
  const size_t channels = source.getNumChannels();
  const double rate = double(source.getSampleRate());
  const size_t frames = all.size() / channels;
  double expected = 0.0;
  for (const Link& l : links) expected += l.seconds;
  // The media decoder keeps the last block of each link of a chained Vorbis stream whole, as
  // the ffmpeg tool does: a few hundredths of a second more.
  EXPECT_NEAR(double(frames) / rate, expected, 0.1) << "the whole length";
  EXPECT_NEAR(double(source.getNumFrames()), double(frames), 4096.0) << "the length given";
  double begin = 0.0;
  for (size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE("link " + std::to_string(i));
    const size_t from = size_t((begin + 0.05) * rate), to = size_t((begin + links[i].seconds - 0.05) * rate);
    begin += links[i].seconds;
    ASSERT_LT(to, frames) << "the link is missing";
    std::vector<float> left(to - from);
    float peak = 0.0f;
    for (size_t f = from; f < to; ++f) {
      left[f - from] = all[f * channels];
      peak = std::max(peak, std::abs(left[f - from]));
    }
    EXPECT_GT(peak, 0.2f) << "heard";
    EXPECT_NEAR(frequencyOf(left, rate), links[i].hz, links[i].hz * 0.01) << "at its pitch";
  }
}

// Copies a file with `fraction` of its bytes, from the share `at` of it on, replaced by bytes of
// a generator seeded with `seed`.
void overwriteCopy(const std::string& from, const std::string& to, double at, double fraction,
                   uint32_t seed) {
  std::ifstream in(from, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), {});
  const size_t begin = size_t(double(data.size()) * at), end = begin + size_t(double(data.size()) * fraction);
  for (size_t i = begin; i < end && i < data.size(); ++i)
    data[i] = char((seed = seed * 1664525u + 1013904223u) >> 24);
  std::ofstream(to, std::ios::binary) << data;
}

}  // namespace

TEST(AudioReader, ReadsEveryFormatAtItsPitchAndLengthAndRewindsExactly) {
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
      {"tone.opus", "-c:a libopus", 48000, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = makeTone(c.name, c.codec, c.rate, c.channels);
    ::testing::internal::CaptureStderr();
    SourceFileRef source = load(cinder::loadFile(path), 48000);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->getSampleRate(), 48000u);
    EXPECT_EQ(source->getNativeSampleRate(), size_t(c.rate));
    EXPECT_EQ(source->getNumChannels(), c.expectChannels);
    const std::vector<float> all = readAll(*source);
    const size_t frames = all.size() / source->getNumChannels();
    EXPECT_NEAR(double(frames), 48000.0, 48000.0 * 0.05);
    EXPECT_NEAR(double(source->getNumFrames()), 48000.0, 48000.0 * 0.05);
    std::vector<float> left(frames);
    float peak = 0.0f;
    for (size_t i = 0; i < frames; ++i) {
      left[i] = all[i * source->getNumChannels()];
      peak = std::max(peak, std::abs(left[i]));
    }
    EXPECT_NEAR(frequencyOf(left, 48000.0), 440.0, 2.0) << "pitch kept through the conversion";
    EXPECT_GT(peak, 0.05f) << "sound, not silence";
    EXPECT_LT(peak, 1.01f);
    source->seek(0);
    EXPECT_EQ(readAll(*source), all) << "rewound, the same samples";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing is amiss";
  }
}

TEST(AudioReader, EveryLinkOfAChainedFilePlaysInOrderAtItsPitch) {
  struct Case {
    std::string name;
    std::vector<Link> links;
  };
  const Case cases[] = {
      // The first link's audio on one page.
      {"one-page-first.ogg", {{2.5, 8000, 1, 300}, {2.0, 44100, 2, 600}, {1.5, 8000, 1, 1200}}},
      {"one-page-stereo-first.ogg", {{1.0, 44100, 2, 300}, {2.0, 44100, 2, 600}}},
      {"many-pages-first.ogg", {{3.0, 44100, 2, 300}, {1.0, 22050, 1, 600}, {2.0, 48000, 2, 1200}}},
      {"chained.opus", {{2.5, 48000, 1, 300}, {2.0, 48000, 2, 600}, {1.5, 48000, 1, 1200}}},
      // Vorbis links by another name: the media decoder reads them.
      {"chained.oga", {{2.5, 44100, 1, 300}, {2.0, 44100, 2, 600}, {1.5, 44100, 1, 1200}}},
      {"rates-chained.oga", {{2.5, 8000, 1, 300}, {2.0, 44100, 2, 600}, {1.5, 22050, 1, 1200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = chainOf(c.name, c.links);
    ::testing::internal::CaptureStderr();
    SourceFileRef source = load(cinder::loadFile(path), 0);
    EXPECT_EQ(source->getSampleRate(), source->getNativeSampleRate());
    expectLinks(*source, c.links, "from its opening");
    source->seek(0);
    expectLinks(*source, c.links, "after a rewind");
    SourceFileRef fresh = load(cinder::loadFile(path), 0);
    fresh->seek(0);
    expectLinks(*fresh, c.links, "after a seek to 0 when fresh");
    expectLinks(*source->cloneWithSampleRate(48000), c.links, "converted to 48 kHz");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing is amiss";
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
  const std::vector<float> all = readAll(*source);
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
  std::vector<float> samples = sine(440, 48000, 4800, 1);
  samples[10] = std::nanf("");
  samples[20] = INFINITY;
  samples[30] = -INFINITY;
  writeWav(scratch("nonfinite.wav"), 48000, 1, samples, true);
  SourceFileRef source = load(cinder::loadFile(scratch("nonfinite.wav")), 0);
  const std::vector<float> all = readAll(*source);
  ASSERT_EQ(all.size(), samples.size());
  for (size_t i = 0; i < all.size(); ++i) {
    ASSERT_TRUE(std::isfinite(all[i])) << i;
    if (i == 10 || i == 20 || i == 30) {
      EXPECT_EQ(all[i], 0.0f);
    }
  }
}

TEST(AudioReader, AnMp3CutInItsDataPlaysWhatDecodesAndSaysWhatIsMissing) {
  const std::string whole = makeTone("whole.mp3", "-c:a libmp3lame");
  const std::string cut = cutCopy(whole, "cut-data.mp3", 0.5);
  ::testing::internal::CaptureStderr();
  SourceFileRef source = load(cinder::loadFile(cut), 0);
  const size_t frames = readAll(*source).size() / 2;
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_GT(frames, 44100u / 4);
  EXPECT_LT(frames, 44100u * 3 / 4);
  // Its header states the whole length.
  EXPECT_EQ(err, "SourceFileFfmpeg: Skipped damaged data in URL: " + cut +
                     ", 0.55 s of its audio is missing or does not decode, and was left out.\n");
}

TEST(AudioReader, DataTheContainerDropsIsSaidOnceAndTheRestPlays) {
  // A tenth of a file's bytes overwritten (seeded), as a bad sector or a broken download leaves
  // them. The container's own reader drops what fails its checks without a word (Ogg pages,
  // MP3 and FLAC frames): the stream's positions must tell. Ten seconds of 440 Hz each; what
  // follows the damage plays, at its pitch, and one line says what was left out.
  const std::string vorbisLine = "Skipped damaged data in Ogg Vorbis file: ";
  const std::string mediaLine = "SourceFileFfmpeg: Skipped damaged data in URL: ";
  struct Case {
    std::string name, codec;
    double at;  // where the damage begins, as a share of the file
    bool vorbis;
  };
  const Case cases[] = {
      {"opus-middle.opus", "-c:a libopus", 0.45, false},
      {"opus-start.opus", "-c:a libopus", 0.02, false},
      {"vorbis-middle.ogg", "-c:a libvorbis", 0.45, true},
      {"vorbis-middle.oga", "-c:a libvorbis", 0.45, false},  // by another name: the media decoder
      {"mp3-start.mp3", "-c:a libmp3lame", 0.01, false},
      {"mp3-middle.mp3", "-c:a libmp3lame", 0.45, false},
      {"flac-start.flac", "-c:a flac", 0.02, false},
      {"flac-middle.flac", "-c:a flac", 0.45, false},
  };
  uint32_t seed = 214;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string intact = scratch("intact-" + c.name);
    run("ffmpeg -y -loglevel error -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=10' -ac 2 " +
        c.codec + " '" + intact + "'");
    const std::string path = scratch(c.name);
    overwriteCopy(intact, path, c.at, 0.1, seed++);
    ::testing::internal::CaptureStderr();
    SourceFileRef source = load(cinder::loadFile(path), 0);
    const std::vector<float> all = readAll(*source);
    source->seek(0);
    readAll(*source);
    readAll(*source->cloneWithSampleRate(48000));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind(c.vorbis ? vorbisLine : mediaLine + path + ", ", 0), 0u) << err;
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;

    const double rate = double(source->getSampleRate()), seconds = double(all.size() / 2) / rate;
    EXPECT_GT(seconds, 6.0) << "the rest plays";
    EXPECT_LT(seconds, 9.8) << "the damaged stretch is left out";
    // The second before the last tenth (where an encoder's end may ring).
    std::vector<float> last(static_cast<size_t>(rate));
    const size_t from = all.size() / 2 - size_t(1.1 * rate);
    for (size_t i = 0; i < last.size(); ++i) last[i] = all[2 * (from + i)];
    EXPECT_NEAR(frequencyOf(last, rate), 440.0, 2.0) << "the end, at its pitch";
  }
}

TEST(AudioReader, ShortFilesComeOutWholeAtTheTargetRate) {
  // A resampler holds back about its filter's length; a file shorter than that must still come
  // out, at the length the target rate gives it.
  struct Case {
    std::string ext, codec;
  };
  const Case formats[] = {{"wav", ""}, {"flac", "-c:a flac"}, {"ogg", "-c:a libvorbis"}};
  for (const Case& format : formats) {
    for (int rate : {22050, 44100, 96000}) {
      for (size_t frames : {1, 16, 32}) {
        const std::string name = "short-" + std::to_string(frames) + "-" + std::to_string(rate);
        SCOPED_TRACE(name + "." + format.ext);
        const std::string path = shortTone(name, format.ext, format.codec, rate, frames);
        SourceFileRef source = load(cinder::loadFile(path), 48000);
        const size_t expected = size_t(std::llround(double(frames) * 48000.0 / rate));
        EXPECT_EQ(readAll(*source).size() / 2, expected);
        source->seek(0);
        EXPECT_EQ(readAll(*source).size() / 2, expected) << "again after a rewind";
      }
    }
  }
}

TEST(AudioReader, VorbisLayoutsGiveTheMediaDecodersStereo) {
  // One tone per channel, in Vorbis's own channel order, read by the Vorbis reader (.ogg) and by
  // the media decoder (.oga). Where each tone must land, in the order the Vorbis format fixes:
  // L left, R right, B both sides (centres, at -3 dB; the back centre at -6 dB), - neither (LFE).
  const char* const sides[] = {"B", "LR", "LBR", "LRLR", "LBRLR", "LBRLR-", "LBRLRB-", "LBRLRLR-"};
  for (size_t channels = 1; channels <= 8; ++channels) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    const std::string stem = scratch("layout-" + std::to_string(channels));
    writeWav(stem + ".wav", 48000, uint16_t(channels), tonePerChannel(channels, 250.0, 48000, 24000));
    run("sox '" + stem + ".wav' '" + stem + ".ogg'");
    std::filesystem::copy_file(stem + ".ogg", stem + ".oga",
                               std::filesystem::copy_options::overwrite_existing);
    SourceFileRef vorbis = load(cinder::loadFile(stem + ".ogg"), 0);
    SourceFileRef media = load(cinder::loadFile(stem + ".oga"), 0);
    ASSERT_EQ(vorbis->getNumChannels(), channels == 1 ? 1u : 2u);
    ASSERT_EQ(media->getNumChannels(), vorbis->getNumChannels());
    const std::vector<float> a = readAll(*vorbis), b = readAll(*media);
    const size_t out = vorbis->getNumChannels();
    for (size_t c = 0; c < channels; ++c) {
      const double hz = 250.0 * double(c + 1);
      for (size_t side = 0; side < out; ++side) {
        SCOPED_TRACE("tone of channel " + std::to_string(c) + ", output side " + std::to_string(side));
        const double level = toneLevel(a, out, side, hz, 48000);
        EXPECT_NEAR(level, toneLevel(b, out, side, hz, 48000), 0.01) << "as the media decoder mixes it";
        const char where = channels == 1 ? 'L' : sides[channels - 1][c];
        const bool heard = where == 'B' || where == (side == 0 ? 'L' : 'R');
        if (heard)
          EXPECT_GT(level, 0.2);
        else
          EXPECT_LT(level, 0.01);
      }
    }
  }
}

TEST(AudioReader, AFileDeletedOrReplacedAfterOpeningReadsOnAsOpened) {
  // Conversion to the device's rate, rewinds and clones all happen after the file was opened;
  // none of them may look the path up again.
  for (const char* ext : {"wav", "ogg"}) {
    SCOPED_TRACE(ext);
    const std::string path = scratch(std::string("replaced.") + ext);
    const std::string other = scratch(std::string("other.") + ext);
    writeWav(scratch("replaced-source.wav"), 44100, 2, sine(440, 44100, 22050, 2));
    writeWav(scratch("other-source.wav"), 22050, 1, sine(1000, 22050, 100, 1));
    run("sox '" + scratch("replaced-source.wav") + "' '" + path + "'");
    run("sox '" + scratch("other-source.wav") + "' '" + other + "'");

    SourceFileRef opened = load(cinder::loadFile(path), 0);
    const std::vector<float> reference = readAll(*load(cinder::loadFile(path), 48000));
    ASSERT_EQ(::unlink(path.c_str()), 0);
    SourceFileRef converted = opened->cloneWithSampleRate(48000);
    EXPECT_EQ(readAll(*converted), reference) << "converted after the file was deleted";
    ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);  // another file now has its name
    converted->seek(0);
    EXPECT_EQ(readAll(*converted), reference) << "rewound after the name was given to another file";
    EXPECT_EQ(opened->clone()->getNumFrames(), opened->getNumFrames());
  }
}

TEST(AudioReader, DamagedStretchesAreSkippedWithOneLineByBothReaders) {
  // The same damaged bytes, once named .ogg (the Vorbis reader) and once .oga (the media
  // decoder): each plays what still decodes, the same length, and says so in one line, however
  // many packets are damaged and however often the source is rewound or cloned.
  run("sox -n -r 44100 -c 2 '" + scratch("long.ogg") + "' synth 6 sine 440");
  const size_t whole = readAll(*load(cinder::loadFile(scratch("long.ogg")), 0)).size() / 2;
  struct Stretch {
    std::string name;
    double begin, end;
  };
  for (const Stretch& stretch : {Stretch{"middle", 0.3, 0.6}, Stretch{"rest", 0.33, 1.0}}) {
    SCOPED_TRACE(stretch.name);
    size_t frames[2] = {};
    int reader = 0;
    for (const std::string ext : {".ogg", ".oga"}) {
      const std::string path = scratch("damaged-" + stretch.name + ext);
      breakOggAudioPackets(scratch("long.ogg"), path, stretch.begin, stretch.end);
      ::testing::internal::CaptureStderr();
      SourceFileRef source = load(cinder::loadFile(path), 0);
      frames[reader] = readAll(*source).size() / 2;
      source->seek(0);
      readAll(*source);
      readAll(*source->cloneWithSampleRate(48000));
      const std::string err = ::testing::internal::GetCapturedStderr();
      const std::string expected = ext == ".ogg"
                                       ? "Skipped damaged data in Ogg Vorbis file: "
                                       : "SourceFileFfmpeg: Skipped damaged data in URL: " + path + ", ";
      EXPECT_EQ(err.rfind(expected, 0), 0u) << err;
      EXPECT_NE(err.find(path), std::string::npos) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
      EXPECT_EQ(err.back(), '\n');
      ++reader;
    }
    const double kept = 1.0 - (stretch.end - stretch.begin);
    EXPECT_NEAR(double(frames[0]), kept * double(whole), 0.03 * double(whole)) << "what decodes plays";
    EXPECT_NEAR(double(frames[1]), double(frames[0]), 4096.0) << "both readers play the same";
  }
}

TEST(AudioReader, IntactFilesWithRoughTimestampsSayNothing) {
  // Timestamps to the millisecond (Matroska, ASF), Vorbis packets placed up to half a packet
  // apart where its block size changes (clicks make it change), lengths that count the encoder's
  // padding: none of it is damage.
  run("sox -n -r 44100 -c 2 '" + scratch("clicks.wav") + "' synth 30 square 2 vol 0.3");
  struct Case {
    std::string name, codec;
  };
  const Case cases[] = {
      {"clicks.oga", "-c:a libvorbis -q:a -1"}, {"clicks.webm", "-c:a libvorbis"},
      {"clicks.mka", "-c:a libopus"},           {"clicks.wma", "-c:a wmav2"},
      {"clicks.mp3", "-c:a libmp3lame"},        {"clicks.m4a", "-c:a aac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch(c.name);
    run("ffmpeg -y -loglevel error -i '" + scratch("clicks.wav") + "' " + c.codec + " '" + path + "'");
    ::testing::internal::CaptureStderr();
    SourceFileRef source = load(cinder::loadFile(path), 0);
    EXPECT_NEAR(double(readAll(*source).size() / 2) / double(source->getSampleRate()), 30.0, 0.1);
    source->seek(0);
    readAll(*source);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

TEST(AudioReader, AFileCutShortWhileItPlaysEndsThereWithOneLine) {
  // Cut in the middle of a sample or a frame as well as between two: the last, partial packet is
  // the cut, not damage.
  struct Case {
    std::string name, codec, expected;
    int rate;
    bool oddSize;  // cut to an odd number of bytes: inside a 16-bit sample
  };
  const std::string media = "SourceFileFfmpeg: Failed to read from URL: ";
  const Case cases[] = {
      {"cut-while-playing.wav", "-c:a pcm_s16le", media, 44100, false},
      {"cut-in-a-sample.wav", "-c:a pcm_s16le -ac 2", media, 48000, true},
      {"cut-in-a-frame.flac", "-c:a flac", media, 44100, false},
      {"cut-while-playing.ogg", "-c:a libvorbis", "Failed to read Ogg Vorbis file with error: ", 44100,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch(c.name);
    run("ffmpeg -y -loglevel error -f lavfi -i 'sine=frequency=440:sample_rate=" + std::to_string(c.rate) +
        ":duration=4' " + c.codec + " '" + path + "'");
    SourceFileRef source = load(cinder::loadFile(path), 0);
    std::vector<float> some(2 * 4096);
    ASSERT_EQ(source->read(some.data(), 4096), 4096u);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2 | (c.oddSize ? 1 : 0));
    ::testing::internal::CaptureStderr();
    const size_t frames = 4096 + readAll(*source).size() / source->getNumChannels();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_GT(frames, size_t(c.rate) / 2) << "what was there plays";
    EXPECT_LT(frames, 3 * size_t(c.rate));
    EXPECT_EQ(err.rfind(c.expected, 0), 0u) << err;
    EXPECT_NE(err.find("the file was cut short after it was opened"), std::string::npos) << err;
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
  }
}

TEST(AudioReader, LargeHeadersOpenAndDataWithoutAudioIsRefusedWithinTheBound) {
  // A cover picture, of 50 MB before the audio (MP3's ID3 tag) or of 14 MB among the metadata
  // (FLAC's blocks hold at most 16 MiB), must not keep a file from playing, nor be read while
  // it opens (on the main thread); a file of nothing but zeros, or junk after a valid header,
  // is given up after a bounded read, not read to its end (sparse files: no disk is used).
  const std::string mp3 = scratch("covered.mp3"), flac = scratch("covered.flac");
  writeBehindCoverPicture(makeTone("plain.mp3", "-c:a libmp3lame -id3v2_version 0"), mp3, 50u << 20, 214);
  run("ffmpeg -y -loglevel error -f lavfi -i color=c=gray:s=4096x1200 -frames:v 1 "
      "-compression_level 0 '" +
      scratch("cover.png") + "'");
  run("ffmpeg -y -loglevel error -i '" + makeTone("plain.flac", "-c:a flac") + "' -i '" +
      scratch("cover.png") + "' -map 0:a -map 1:v -c copy -disposition:v attached_pic '" + flac + "'");
  ASSERT_GT(std::filesystem::file_size(flac), 14u << 20);
  for (const std::string& path : {mp3, flac}) {
    SCOPED_TRACE(path);
    const uint64_t before = bytesReadByThisThread();
    SourceFileRef source = load(cinder::loadFile(path), 0);
    source->setSampleRate(48000);
    EXPECT_LT(bytesReadByThisThread() - before, 1u << 20) << "the picture was read";
    EXPECT_NEAR(double(readAll(*source).size() / 2), 48000.0, 2000.0);
  }

  const std::string bound = "no audio found within 16 MiB after its header";
  {
    const std::string path = scratch("zeros.mp3");
    std::ofstream(path).close();
    std::filesystem::resize_file(path, uint64_t(4) << 30);
    try {
      withWatchdog([&] { load(cinder::loadFile(path), 0); });
      ADD_FAILURE() << "opened";
    } catch (const AudioFileExc& exc) {
      EXPECT_EQ(std::string(exc.what()),
                "SourceFileFfmpeg: Failed to create SourceReader from URL: " + path + ", " + bound + ".");
    }
  }
}

TEST(AudioReader, BadFilesFailAtOnceWithTheReadersSentence) {
  const std::string good = makeTone("good.mp3", "-c:a libmp3lame");
  const std::string dir = scratch("a-directory.mp3");
  std::filesystem::create_directories(dir);
  const std::string fifo = scratch("a-fifo.ogg");
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string random(20000, '\0');
  uint32_t state = 214;
  for (char& ch : random) ch = char((state = state * 1664525u + 1013904223u) >> 24);
  std::ofstream(scratch("random.mp3"), std::ios::binary) << random;
  writeWav(scratch("absurd-rate.wav"), 2000000, 2, sine(440, 48000, 4800, 2));
  writeWav(scratch("too-slow.wav"), 4, 1, sine(1, 4, 400, 1));
  writeWav(scratch("16ch.wav"), 48000, 16, std::vector<float>(16 * 4800, 0.1f));
  // A playlist in disguise, naming a file that really exists: it must not be followed.
  const std::string playlist =
      writeText("playlist.mp3", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\n" +
                                    good + "\n#EXT-X-ENDLIST\n");
  writeText("concat.mp3", "ffconcat version 1.0\nfile '" + good + "'\n");
  const std::string underAFile = writeText("a-file", "") + "/inside.ogg";

  const std::string url = "SourceFileFfmpeg: Failed to create SourceReader from URL: ";
  const std::string vorbis = "Failed to open Ogg Vorbis file with error: ";
  const std::string text = "This is not music at all, just some words.\n";
  struct Case {
    std::string path, expected;
  };
  const Case cases[] = {
      {scratch("missing.mp3"), url + scratch("missing.mp3") + ", file not found."},
      {scratch("missing.ogg"), vorbis + "file not found, in " + scratch("missing.ogg") + "."},
      {writeText("empty.mp3", ""), url + scratch("empty.mp3") + ", it is empty."},
      {writeText("empty.ogg", ""), vorbis + "it is empty, in " + scratch("empty.ogg") + "."},
      {writeText("text.mp3", text),
       url + scratch("text.mp3") + ", its mp3 data cannot be read (Invalid argument)."},
      {writeText("text.ogg", text),
       vorbis + "OV_ENOTVORBIS, it is not Vorbis data, in " + scratch("text.ogg") + "."},
      {writeText("text.OGG", text),
       url + scratch("text.OGG") + ", its ogg data cannot be read (End of file)."},  // capitals: FFmpeg
      {dir, url + dir + ", it is a directory, not an audio file."},
      {fifo, vorbis + "it is a FIFO, not an audio file, in " + fifo + "."},
      {cutCopy(good, "cut-header.mp3", 0.0, 200),
       url + scratch("cut-header.mp3") + ", its mp3 data cannot be read (Invalid argument)."},
      {scratch("random.mp3"),
       url + scratch("random.mp3") + ", its mp3 data cannot be read (Invalid argument)."},
      {scratch("absurd-rate.wav"),
       url + scratch("absurd-rate.wav") + ", sample rate 2000000 Hz is outside 8000..384000 Hz."},
      {scratch("too-slow.wav"),
       url + scratch("too-slow.wav") + ", sample rate 4 Hz is outside 8000..384000 Hz."},
      {scratch("16ch.wav"), url + scratch("16ch.wav") + ", 16 channels, not 1 to 8."},
      {playlist, url + playlist + ", its format (hls) refers to other files, which are not opened."},
      {scratch("concat.mp3"),
       url + scratch("concat.mp3") + ", its format (concat) refers to other files, which are not opened."},
      {underAFile, vorbis + "it cannot be opened (Not a directory), in " + underAFile + "."},
      // Control characters in a path are shown escaped: a message is one line.
      {scratch("missing\nname\t\x1b[2J.mp3"),
       url + scratch("missing\\nname\\t\\x1B[2J.mp3") + ", file not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    withWatchdog([&] {
      try {
        load(cinder::loadFile(c.path), 48000);
        ADD_FAILURE() << "opened";
      } catch (const AudioFileExc& exc) {
        EXPECT_EQ(exc.what(), c.expected);
      }
    });
  }
}

TEST(AudioReader, WhatIsNotARegularFileIsRefusedWithoutBeingOpened) {
  // Opening some files acts on them (a device, a FIFO's writer): the kind comes first. inotify
  // reports every open of a watched file, by whatever process.
  const std::string fifo = scratch("never-opened.mp3");
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::string> paths = {fifo};
  const std::string device = scratch("a-device.ogg");
  ::unlink(device.c_str());
  if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) paths.push_back(device);  // as /dev/null
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
    EXPECT_THROW(load(cinder::loadFile(path), 0), AudioFileExc);
  }
  char events[4096];
  EXPECT_LT(::read(watch, events, sizeof(events)), 0) << "one of them was opened";
  ::close(watch);
  if (paths.size() == 1)
    GTEST_SKIP() << "no device could be made here (needs CAP_MKNOD); the FIFO was checked";
}

TEST(AudioReader, BadResourcesNameTheResource) {
  static const std::string text = "This is not music at all, just some words.\n";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  struct Case {
    std::string name, expected;
  };
  const Case cases[] = {
      {"../resources/text.mp3",
       "SourceFileFfmpeg: Failed to create SourceReader from resource. "
       "../resources/text.mp3, its mp3 data cannot be read (Invalid argument)."},
      {"../resources/text.ogg",
       "Failed to open Ogg Vorbis file with error: OV_ENOTVORBIS, it is not Vorbis "
       "data, in resource ../resources/text.ogg."},
  };
  for (const Case& c : cases) {
    try {
      load(cinder::DataSource::fromMemory(bytes, text.size(), c.name), 48000);
      ADD_FAILURE() << "opened " << c.name;
    } catch (const AudioFileExc& exc) {
      EXPECT_EQ(exc.what(), c.expected);
    }
  }
}
