#include <string_view>

#include "host/modules/host_library.h"
#include "win16/kernel/module.h"

namespace host {
namespace {

win16::ModuleImage LibraryImage(std::string_view library, const char* description) {
  win16::ModuleImage image;
  image.name = std::string(library);
  image.description = description;
#define HOST_EXPORT(lib, name, ordinal, result, parameters, arguments) \
  if (library == #lib) image.exports.push_back({#name, ordinal, reinterpret_cast<FARPROC>(&name)});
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
