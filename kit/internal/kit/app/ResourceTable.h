// Kit-internal: the table of resources compiled into the executable. The build generates one
// registrar per resource (resources/CMakeLists.txt); loadResource() looks them up. Registrars
// run during static initialisation, before main(); afterwards the table is only read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cinder::app::detail {

struct ResourceRegistrar {
  // `data` holds `size` bytes and lives as long as the program; nothing is copied.
  ResourceRegistrar(int id, const char* type, const char* name, const uint8_t* data, size_t size);
};

}  // namespace cinder::app::detail
