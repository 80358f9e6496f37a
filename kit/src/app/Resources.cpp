// Embedded resources: a table filled by the registrars the build generates, searched by
// identifier and type. Depends on nothing but the kit's data sources. Filled before main();
// read from the main thread.
#include <cstdio>
#include <string>
#include <vector>

#include "cinder/app/AppBasic.h"
#include "kit/app/ResourceTable.h"

namespace cinder::app {
namespace {

struct Entry {
  int id;
  const char* type;
  const char* name;
  const uint8_t* data;
  size_t size;
};

std::vector<Entry>& table() {
  static std::vector<Entry> entries;  // filled before main() by the generated registrars
  return entries;
}

}  // namespace

detail::ResourceRegistrar::ResourceRegistrar(int id, const char* type, const char* name, const uint8_t* data,
                                             size_t size) {
  table().push_back({id, type, name, data, size});
}

DataSourceRef loadResource(const std::string& name, int id, const std::string& type) {
  for (const Entry& e : table()) {
    if (e.id == id && type == e.type) return DataSource::fromMemory(e.data, e.size, name);
  }
  char text[160];
  std::snprintf(text, sizeof text, "Failed to load resource: #%d type: %s", id, type.c_str());
  throw ResourceLoadExc(text);
}

}  // namespace cinder::app
