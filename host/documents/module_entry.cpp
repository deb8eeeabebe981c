#include "host/documents/module_entry.h"

#include <dlfcn.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "win16/kernel/module_library.h"

namespace host {

ModuleEntry OpenModuleEntry(const char* file, const char* symbol, const char* what) {
  const std::string failed = std::string("cannot ") + what + ": ";
  const std::vector<std::string> folders = win16::ModuleSearchPath();
  const std::optional<std::filesystem::path> candidate = win16::FindInFolders(folders, file);
  if (!candidate) {
    std::string message = failed + win16::NotFoundInFolders(file, folders);
    if (!folders.empty()) message += " (DOZ_MODULE_PATH names further folders to look in)";
    throw std::runtime_error(message);
  }
  // Opening a library already open only counts it again; it is never closed, since the documents
  // and recognizers it made may outlive any one caller. Functions are bound on first call, as they
  // were while the executable linked these libraries: binding all of PoDoFo's and Tesseract's at
  // once costs a one-page scan a few milliseconds for nothing (its own references are checked when
  // it is linked).
  void* library = dlopen(candidate->c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    throw std::runtime_error(failed + (reason ? reason : candidate->string() + " would not open"));
  }
  void* entry = dlsym(library, symbol);
  if (entry == nullptr) throw std::runtime_error(failed + candidate->string() + " has no " + symbol);
  return {entry, candidate->string()};
}

}  // namespace host
