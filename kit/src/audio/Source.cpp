// Picks the reader for the data by the extension of its name. Main thread.
#include "cinder/audio/Source.h"

namespace cinder::audio {

namespace detail {
SourceFileRef openWithFfmpeg(const DataSourceRef& data, size_t sampleRate);  // SourceFileFfmpeg.cpp
SourceFileRef openWithVorbis(const DataSourceRef& data, size_t sampleRate);  // SourceFileOggVorbis.cpp
}  // namespace detail

SourceFileRef load(const DataSourceRef& data, size_t sampleRate) {
  if (!data) throw AudioFileExc("audio::load: no data given.");
  if (data->getExtension() == "ogg") return detail::openWithVorbis(data, sampleRate);
  return detail::openWithFfmpeg(data, sampleRate);
}

}  // namespace cinder::audio
