#include "resources/driver_resources.h"

namespace driver {

// Dialog templates and identity records join this table as they are built.
std::vector<win16::ResourceEntry> DriverResources() { return {}; }

}  // namespace driver
