// The host operations that the driver imports by ordinal, called through slots that the loader binds
// when the module is loaded. The list itself is DRIVER_HOST_IMPORT_LIST in driver/abi.h.
#pragma once

#include <vector>

#include "driver/abi.h"
#include "win16/kernel/module.h"
#include "win16/types.h"

namespace driver {

// The import table of the module: library name, ordinal and the slot the loader fills.
std::vector<win16::ImportEntry> HostImports();

#define DRIVER_DECLARE_HOST_CALL(library, name, ordinal, result, parameters, arguments) result name parameters;
DRIVER_HOST_IMPORT_LIST(DRIVER_DECLARE_HOST_CALL)
#undef DRIVER_DECLARE_HOST_CALL

}  // namespace driver
