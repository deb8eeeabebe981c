#include "host/processing/processing_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "win16/kernel/module_library.h"

namespace host::processing {

const PageProcessor& LoadProcessingModule() {
  const std::string failed = "cannot process pages: ";
  const std::vector<std::string> folders = win16::ModuleSearchPath();
  const std::optional<std::filesystem::path> candidate = win16::FindInFolders(folders, kProcessingLibraryFile);
  if (!candidate) {
    std::string message = failed + win16::NotFoundInFolders(kProcessingLibraryFile, folders);
    if (!folders.empty()) message += " (DOZ_MODULE_PATH names further folders to look in)";
    throw std::runtime_error(message);
  }
  // Never closed: the page processor it hands out lives in the library. Opening it again only counts
  // it again.
  void* library = dlopen(candidate->c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    throw std::runtime_error(failed + (reason ? reason : candidate->string() + " would not open"));
  }
  auto entry = reinterpret_cast<ProcessingEntryProc>(dlsym(library, kProcessingEntrySymbol));
  if (entry == nullptr) {
    throw std::runtime_error(failed + candidate->string() + " has no " + kProcessingEntrySymbol);
  }
  const PageProcessor* processor = entry(kProcessingModuleVersion);
  if (processor == nullptr) {
    throw std::runtime_error(failed + candidate->string() + " belongs to another version of dozscan");
  }
  return *processor;
}

}  // namespace host::processing
