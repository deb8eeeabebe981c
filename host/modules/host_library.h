// The host's two libraries as DRIVER imports them by ordinal: TOVRASCA (page window, scan and
// prescan, stored setups, default dialog processing) and TOVRALIB (parsing, line sizes, dialog
// decoration). The signatures are the ones the driver calls through.
#pragma once

#include "driver/abi.h"
#include "win16/types.h"

namespace host {

inline constexpr const char* kScanLibraryName = driver::kHostScanLibrary;
inline constexpr const char* kUtilityLibraryName = driver::kHostUtilityLibrary;

// Every operation of the two libraries, as the driver imports it.
#define HOST_DECLARE_OPERATION(library, name, ordinal, result, parameters, arguments) result name parameters;
DRIVER_HOST_IMPORT_LIST(HOST_DECLARE_OPERATION)
#undef HOST_DECLARE_OPERATION

// Registers the module images "TOVRASCA" and "TOVRALIB" with every operation at its ordinal.
void RegisterHostModules();

// The resolution and scale the page window shows (from PageWindowParams), 100 and 100 without one.
INT16 PageResolution();
INT16 PageScale();

}  // namespace host
