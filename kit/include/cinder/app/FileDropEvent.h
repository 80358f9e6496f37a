// One drop of files on the window: every path of that drop, in the order dropped, as the
// window system gave them (local paths). A value: the kit delivers it on the main thread, and
// it may be copied to any thread.
#pragma once

#include <string>
#include <vector>

namespace cinder::app {

class FileDropEvent {
 public:
  FileDropEvent() = default;
  explicit FileDropEvent(std::vector<std::string> files) : mFiles(std::move(files)) {}

  const std::vector<std::string>& getFiles() const { return mFiles; }
  const std::string& getFile(size_t index) const { return mFiles.at(index); }

 private:
  std::vector<std::string> mFiles;
};

}  // namespace cinder::app
