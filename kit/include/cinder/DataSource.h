// A source of bytes handed to decoders and the program builder: either bytes held in memory
// (an embedded resource) or a path on disk that is opened only by whoever reads it (an audio
// source opens it once and reads through that open file from then on). Immutable after
// creation: any thread may read it, and it is shared between threads by shared reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace cinder {

class DataSource;
using DataSourceRef = std::shared_ptr<DataSource>;

class DataSource {
 public:
  // Bytes that live as long as the program (embedded resources); not copied.
  static DataSourceRef fromMemory(const uint8_t* data, size_t size, std::string name);
  // A file on disk; nothing is opened here.
  static DataSourceRef fromFile(std::string path);

  bool isFilePath() const { return mIsFile; }
  const std::string& getFilePath() const { return mPath; }  // file path, or resource name
  std::string getExtension() const;                         // after the last '.', as written
  const uint8_t* getData() const { return mData; }          // null for a file
  size_t getSize() const { return mSize; }                  // bytes; 0 for a file

 private:
  DataSource() = default;
  bool mIsFile = false;
  std::string mPath;
  const uint8_t* mData = nullptr;
  size_t mSize = 0;
};

// A file on disk as data; nothing is opened yet.
DataSourceRef loadFile(const std::string& path);

}  // namespace cinder
