#include "host/pdf_module.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "win16/kernel/module_library.h"

namespace host {

const PdfModule& LoadPdfModule(const char* what) {
  const std::string failed = std::string("cannot ") + what + ": ";
  const std::vector<std::string> folders = win16::ModuleSearchPath();
  const std::optional<std::filesystem::path> candidate = win16::FindInFolders(folders, kPdfLibraryFile);
  if (!candidate) {
    std::string message = failed + win16::NotFoundInFolders(kPdfLibraryFile, folders);
    if (!folders.empty()) message += " (DOZ_MODULE_PATH names further folders to look in)";
    throw std::runtime_error(message);
  }
  // Opening a library already open only counts it again; it is never closed, since the documents
  // and recognizers it made may outlive any one caller. Functions are bound on first call, as they
  // were while the executable linked these libraries: binding all of PoDoFo's and Tesseract's at
  // once costs a one-page scan a few milliseconds for nothing (its own references are checked when
  // it is linked).
  // The host runs a recognizer a core, each on one thread; Tesseract's own OpenMP threads would
  // only fight them for the cores (three times the CPU for a later end). The OpenMP runtime reads
  // its limit once, when it loads with Tesseract, so it is set before the first open.
  static const bool kOneThreadEach = [] { return ::setenv("OMP_THREAD_LIMIT", "1", 1) == 0; }();
  (void)kOneThreadEach;
  void* library = dlopen(candidate->c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    throw std::runtime_error(failed + (reason ? reason : candidate->string() + " would not open"));
  }
  auto entry = reinterpret_cast<PdfEntryProc>(dlsym(library, kPdfEntrySymbol));
  if (entry == nullptr) throw std::runtime_error(failed + candidate->string() + " has no " + kPdfEntrySymbol);
  const PdfModule* module = entry(kPdfModuleVersion);
  if (module == nullptr) {
    throw std::runtime_error(failed + candidate->string() + " belongs to another version of dozscan");
  }
  return *module;
}

}  // namespace host
