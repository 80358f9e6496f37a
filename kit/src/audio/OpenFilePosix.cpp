// Files opened once and read by offset, on POSIX stat(2), open(2), fstat(2) and pread(2). Any thread:
// the descriptor is never moved (pread keeps no file position), so readers share it freely.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "OpenFile.h"

namespace cinder::audio::detail {

namespace {

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory, not an audio file";
  if (S_ISFIFO(mode)) return "it is a FIFO, not an audio file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not an audio file";
  if (S_ISSOCK(mode)) return "it is a socket, not an audio file";
  return "it is not a regular file";
}

}  // namespace

OpenFile::Result OpenFile::open(const std::string& path) {
  Result result;
  // The kind first, by name: what is not a regular file is never opened, since opening some
  // files has effects of its own (a device may act on it, a FIFO may wait for a writer).
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) {
    result.missing = errno == ENOENT;
    result.reason =
        result.missing ? "file not found" : std::string("it cannot be opened (") + std::strerror(errno) + ")";
    return result;
  }
  if (!S_ISREG(named.st_mode)) {
    result.reason = kindOf(named.st_mode);
    return result;
  }
  // The name may have been given to another file since: O_NONBLOCK and O_NOCTTY keep a FIFO or
  // a terminal put there from holding or adopting the caller, and the kind is confirmed on
  // what was opened. Reads of a regular file ignore both flags.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) {
    result.missing = errno == ENOENT;
    result.reason =
        result.missing ? "file not found" : std::string("it cannot be opened (") + std::strerror(errno) + ")";
    return result;
  }
  struct stat opened {};
  if (::fstat(descriptor, &opened) != 0) {
    result.reason = std::string("it cannot be examined (") + std::strerror(errno) + ")";
  } else if (!S_ISREG(opened.st_mode)) {
    result.reason = kindOf(opened.st_mode);
  } else if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    result.reason = "it was replaced while it was being opened";
  } else {
    result.file.reset(new OpenFile(descriptor, uint64_t(opened.st_size), path));
    return result;
  }
  ::close(descriptor);
  return result;
}

OpenFile::OpenFile(int descriptor, uint64_t size, std::string path)
    : mDescriptor(descriptor), mSize(size), mPath(std::move(path)) {}

OpenFile::~OpenFile() { ::close(mDescriptor); }

long OpenFile::readAt(void* dest, size_t n, uint64_t offset) const {
  if (offset >= mSize) return 0;
  n = size_t(std::min<uint64_t>(n, mSize - offset));
  for (;;) {
    const ssize_t got = ::pread(mDescriptor, dest, n, off_t(offset));
    if (got >= 0) return long(got);
    if (errno != EINTR) return -1;
  }
}

ByteCursor::ByteCursor(OpenFileRef file) : mFile(std::move(file)), mSize(mFile->size()) {}

ByteCursor::ByteCursor(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

long ByteCursor::read(void* dest, size_t n) {
  if (mPosition >= mSize || n == 0) return 0;
  if (mBudget != kNoBudget) {
    if (mBudget == 0) {
      mOverBudget = true;
      mError = EFBIG;
      return -1;
    }
    n = size_t(std::min<uint64_t>(n, mBudget));
  }
  if (mFile) {
    const long got = mFile->readAt(dest, n, mOrigin + mPosition);
    if (got < 0) {
      mError = errno;
      return -1;
    }
    if (got == 0) {
      // Short of the size the file had when it was opened: it has been cut since.
      mCutShort = true;
      mError = EIO;
      return -1;
    }
    mPosition += uint64_t(got);
    if (mBudget != kNoBudget) mBudget -= uint64_t(got);
    return got;
  }
  // Empty memory may have no buffer at all: nothing above reaches here with mSize 0.
  const size_t count = size_t(std::min<uint64_t>(n, mSize - mPosition));
  std::memcpy(dest, mData + mPosition, count);
  mPosition += count;
  if (mBudget != kNoBudget) mBudget -= count;
  return long(count);
}

void ByteCursor::startAt(uint64_t offset) {
  offset = std::min(offset, mSize);
  if (mData)
    mData += offset;
  else
    mOrigin += offset;
  mSize -= offset;
  mPosition = 0;
}

int64_t ByteCursor::seek(int64_t offset, int whence) {
  int64_t base = 0;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = int64_t(mPosition);
      break;
    case SEEK_END:
      base = int64_t(mSize);
      break;
    default:
      return -1;
  }
  if ((offset > 0 && base > INT64_MAX - offset)) return -1;
  const int64_t target = base + offset;
  if (target < 0 || uint64_t(target) > mSize) return -1;
  mPosition = uint64_t(target);
  return target;
}

}  // namespace cinder::audio::detail
