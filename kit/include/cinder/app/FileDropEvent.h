// One drop of files on the window: every path of that drop, in the order dropped.
#pragma once

#include <string>
#include <vector>

namespace cinder::app {

class FileDropEvent {
 public:
  FileDropEvent() = default;
  explicit FileDropEvent(std::vector<std::string> files) : mFiles(std::move(files)) {}

  const std::vector<std::string>& getFiles() const { return mFiles; }
  size_t getNumFiles() const { return mFiles.size(); }
  const std::string& getFile(size_t index) const { return mFiles.at(index); }

 private:
  std::vector<std::string> mFiles;
};

}  // namespace cinder::app
