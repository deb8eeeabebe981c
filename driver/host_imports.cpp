/*
 * Turns the host import list into one slot per operation, a table that tells the loader which slot
 * to fill, and a wrapper that calls through the slot. Slots start null, so no wrapper may run
 * before the loader has bound them.
 */
#include "driver/host_imports.h"

namespace driver {
namespace {

struct Slots {
#define DRIVER_HOST_SLOT(library, name, ordinal, result, parameters, arguments) FARPROC name = nullptr;
  DRIVER_HOST_IMPORT_LIST(DRIVER_HOST_SLOT)
#undef DRIVER_HOST_SLOT
};

Slots slots;

}  // namespace

std::vector<win16::ImportEntry> HostImports() {
  return {
#define DRIVER_HOST_IMPORT(library, name, ordinal, result, parameters, arguments) {#library, ordinal, &slots.name},
      DRIVER_HOST_IMPORT_LIST(DRIVER_HOST_IMPORT)
#undef DRIVER_HOST_IMPORT
  };
}

// HOSTATOI(text), for one, casts slots.HOSTATOI to INT16(*)(const char*) and calls it with (text).
#define DRIVER_HOST_CALL(library, name, ordinal, result, parameters, arguments) \
  result name parameters { return win16::ProcAs<result(*) parameters>(slots.name) arguments; }
DRIVER_HOST_IMPORT_LIST(DRIVER_HOST_CALL)
#undef DRIVER_HOST_CALL

}  // namespace driver
