// The bytes a reader decodes: a file opened once by its path, or bytes in memory. Internal to
// the kit; the backend is POSIX (OpenFilePosix.cpp).
//
// A file is opened exactly once, when its first reader is made, and only when its path names a
// regular file (checked before the open, and again on what was opened); every later read
// (probing, a clone at another rate, a rewind) goes through that one descriptor at the
// reader's own offset, up to the size the file had when it was opened.
//
// What that keeps: a file deleted, or replaced by another under its name (a rename over it),
// reads on as it was opened, since the descriptor holds the original. A file changed in place
// reads as it now is: bytes overwritten read as overwritten, bytes added after the open are not
// read, and a file cut shorter reads to its new end, where reading fails (cutShort()).
//
// An OpenFile is immutable and may be shared and read from any number of threads at once; a
// ByteCursor belongs to one reader and one thread at a time.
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

  // Opens path for reading when it names a regular file; anything else is refused without being
  // opened. Never blocks on what it opens. Any thread.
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
  // error (error() says which; cutShort() and overBudget() say when it was one of those).
  long read(void* dest, size_t n);
  // From now on at most `bytes` more are read (kNoBudget: no limit); past that, reads fail.
  // Bounds the work of looking for audio in data that may hold none.
  static constexpr uint64_t kNoBudget = UINT64_MAX;
  void limitReads(uint64_t bytes) { mBudget = bytes; }
  // From now on the bytes begin `offset` bytes further on (within size()): what lies before is
  // never read, and positions and size() count from there. For data behind a tag that is skipped.
  void startAt(uint64_t offset);
  // whence is SEEK_SET, SEEK_CUR or SEEK_END; the new position, or -1 (position unchanged) when
  // it would fall outside 0..size().
  int64_t seek(int64_t offset, int whence);
  uint64_t tell() const { return mPosition; }
  uint64_t size() const { return mSize; }
  int error() const { return mError; }             // errno of the last failed read, 0 while none failed
  bool cutShort() const { return mCutShort; }      // the file ended before its size at the open
  bool overBudget() const { return mOverBudget; }  // a read reached the limit

 private:
  OpenFileRef mFile;
  const uint8_t* mData = nullptr;
  uint64_t mOrigin = 0;  // where the bytes begin in the file
  uint64_t mSize = 0;
  uint64_t mPosition = 0;
  uint64_t mBudget = kNoBudget;
  int mError = 0;
  bool mCutShort = false, mOverBudget = false;
};

}  // namespace cinder::audio::detail
