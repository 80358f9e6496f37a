// The bytes a reader decodes: a file opened once by its path, or bytes in memory. Internal to
// the kit; the backend is POSIX (OpenFilePosix.cpp).
//
// A file is opened exactly once, when its first reader is made, and checked to be a regular
// file; every later read (probing, a clone at another rate, a rewind) goes through that one
// descriptor at the reader's own offset. What is deleted, renamed or replaced after the open
// therefore reads on as it was opened. An OpenFile is immutable and may be shared and read from
// any number of threads at once; a ByteCursor belongs to one reader and one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace cinder::audio::detail {

class OpenFile;
using OpenFileRef = std::shared_ptr<const OpenFile>;

class OpenFile {
 public:
  struct Result {
    OpenFileRef file;      // empty when the open or the check failed
    std::string reason;    // why, one phrase without a final stop ("file not found")
    bool missing = false;  // the path names nothing
  };

  // Opens path for reading without blocking (a FIFO cannot hang the caller) and keeps it only
  // when it is a regular file. Any thread.
  static Result open(const std::string& path);

  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  const std::string& path() const { return mPath; }
  uint64_t size() const { return mSize; }  // bytes, as at the open; later growth is not read

  // Up to n bytes from offset into dest: the count read, 0 at or past size(), -1 on an error
  // (errno says which). Any thread.
  long readAt(void* dest, size_t n, uint64_t offset) const;

 private:
  OpenFile(int descriptor, uint64_t size, std::string path);
  int mDescriptor;
  uint64_t mSize;
  std::string mPath;
};

// A read position over an open file or over bytes in memory, for one reader's callbacks.
class ByteCursor {
 public:
  ByteCursor() = default;
  explicit ByteCursor(OpenFileRef file);
  ByteCursor(const uint8_t* data, size_t size);  // the bytes outlive the cursor; not copied

  // Up to n bytes at the position, which moves on: the count read, 0 at the end, -1 on a read
  // error (errno and error() say which).
  long read(void* dest, size_t n);
  // whence is SEEK_SET, SEEK_CUR or SEEK_END; the new position, or -1 (position unchanged) when
  // it would fall outside 0..size().
  int64_t seek(int64_t offset, int whence);
  uint64_t tell() const { return mPosition; }
  uint64_t size() const { return mSize; }
  int error() const { return mError; }  // errno of the last failed read, 0 while none failed

 private:
  OpenFileRef mFile;
  const uint8_t* mData = nullptr;
  uint64_t mSize = 0;
  uint64_t mPosition = 0;
  int mError = 0;
};

}  // namespace cinder::audio::detail
