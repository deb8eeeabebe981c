/*
 * Expands the shared entry point list into loader records, so an entry added there is exported
 * without an edit here.
 */
#include "driver/export_table.h"

#include "driver/abi.h"

namespace driver {

std::vector<win16::ExportEntry> DriverExports() {
  return {
#define DRIVER_EXPORT_ENTRY(name, ordinal, resident, result, parameters) \
  {#name, ordinal, reinterpret_cast<FARPROC>(&::name), resident},
      DRIVER_EXPORT_LIST(DRIVER_EXPORT_ENTRY)
#undef DRIVER_EXPORT_ENTRY
  };
}

}  // namespace driver
