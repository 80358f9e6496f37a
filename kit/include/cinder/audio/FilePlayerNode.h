// Plays a decoded source once, front to back. Decoding runs ahead on a read thread, so the
// render thread never waits (frames not delivered in time play as silence). Disabled, it gives
// silence and keeps its position. At the end of its source it disables itself and sets its end
// flag; enabling it again plays nothing until start().
#pragma once

#include "cinder/audio/Node.h"
#include "cinder/audio/Source.h"

namespace cinder::audio {

class FilePlayerNode : public InputNode {
 public:
  FilePlayerNode(const SourceFileRef& source, bool isReadAsync = true, const Format& format = Format());
  ~FilePlayerNode() override;

  void start();   // position 0, then enable
  void stop();    // disable
  void seek(size_t frame);

  // Under the context lock: note whether enabled, disable, take the source (converted to the
  // context's rate when it differs), its length and channel count, reconfigure connections when
  // the count changes, re-enable if it was enabled. The read position is not reset.
  void setSourceFile(const SourceFileRef& source);
  const SourceFileRef& getSourceFile() const;

  bool isEof() const;
  size_t getReadPosition() const;   // frames
  size_t getNumFrames() const;
};

using FilePlayerNodeRef = std::shared_ptr<FilePlayerNode>;

}  // namespace cinder::audio
