// Data sources: bytes in memory or a path, made and read from any thread; nothing is opened
// here.
#include "cinder/DataSource.h"

namespace cinder {

DataSourceRef DataSource::fromMemory(const uint8_t* data, size_t size, std::string name) {
  DataSourceRef ds(new DataSource);
  ds->mPath = std::move(name);
  ds->mData = data;
  ds->mSize = size;
  return ds;
}

DataSourceRef DataSource::fromFile(std::string path) {
  DataSourceRef ds(new DataSource);
  ds->mIsFile = true;
  ds->mPath = std::move(path);
  return ds;
}

std::string DataSource::getExtension() const {
  const size_t slash = mPath.find_last_of('/');
  const size_t dot = mPath.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return mPath.substr(dot + 1);
}

DataSourceRef loadFile(const std::string& path) { return DataSource::fromFile(path); }

}  // namespace cinder
