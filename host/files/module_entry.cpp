#include "host/files/module_entry.h"

#include <dlfcn.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "win16/kernel/module_library.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

#include <cstdlib>
#endif

namespace host {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// In a sanitizer build the leak check runs as the very last exit handler, after the loader has run
// the exit code of every library. Of the libraries this one brings (PoDoFo, Tesseract and through
// curl GnuTLS), GnuTLS allocates its thread-local block first in its exit code, and this toolchain's
// sanitizer runtime guesses the bounds of such a block from the word before it when it starts 16
// bytes into a page: under the address sanitizer that word is the allocator's chunk header, the guess
// a range of 64 GiB at a small address, and the checker's tracer dies reading it ("Tracer caught
// signal 11"; whether it does depends on how the heap lay). A handler registered now, after the
// loader's own, runs the same full check while every library is still loaded, and the runtime then
// skips the one at the end.
void CheckLeaksBeforeLibrariesEnd() {
  static const bool registered = std::atexit([] { __lsan_do_leak_check(); }) == 0;
  (void)registered;
}
#else
void CheckLeaksBeforeLibrariesEnd() {}
#endif

}  // namespace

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
  CheckLeaksBeforeLibrariesEnd();
  return {entry, candidate->string()};
}

}  // namespace host
