// Kit-internal: the table of resources compiled into the executable. The build generates one
// registrar per resource; loadResource() looks them up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cinder::app::detail {

struct ResourceRegistrar {
  ResourceRegistrar(int id, const char* type, const char* name, const uint8_t* data, size_t size);
};

}  // namespace cinder::app::detail
