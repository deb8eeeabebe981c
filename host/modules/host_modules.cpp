#include <string_view>

#include "host/modules/entry_guard.h"
#include "host/modules/host_library.h"
#include "host/session/scan_loop.h"
#include "win16/kernel/module.h"

namespace host {
namespace {

// What an operation answers when the host's own code throws inside it: a scan or prescan that could
// not run is an aborted one, every other operation fails with 0.
template <class Result>
constexpr Result FailureOf(std::string_view name) {
  return (name == "HOSTSCAN" || name == "HOSTPRESCAN") ? static_cast<Result>(kScanAborted) : Result{};
}

// The driver calls every operation through one guard made from the import list, so no exception of
// the host's reaches the driver, whichever operation it comes from and whoever adds the next one.
#define HOST_GUARD(lib, name, ordinal, result, parameters, arguments)                 \
  result Guarded##name parameters noexcept {                                          \
    return Guarded<result>(FailureOf<result>(#name), [&] { return name arguments; }); \
  }
DRIVER_HOST_IMPORT_LIST(HOST_GUARD)
#undef HOST_GUARD

win16::ModuleImage LibraryImage(std::string_view library, const char* description) {
  win16::ModuleImage image;
  image.name = std::string(library);
  image.description = description;
#define HOST_EXPORT(lib, name, ordinal, result, parameters, arguments) \
  if (library == #lib) image.exports.push_back({#name, ordinal, reinterpret_cast<FARPROC>(&Guarded##name)});
  DRIVER_HOST_IMPORT_LIST(HOST_EXPORT)
#undef HOST_EXPORT
  return image;
}

}  // namespace

void RegisterHostModules() {
  win16::RegisterModuleImage(LibraryImage(kScanLibraryName, "Host scanning library"));
  win16::RegisterModuleImage(LibraryImage(kUtilityLibraryName, "Host utility library"));
}

}  // namespace host
