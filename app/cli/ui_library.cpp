#include "app/cli/ui_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/ui/ui_module_entry.h"
#include "win16/kernel/module_library.h"

namespace app {

int RunUiFromLibrary(const ui::UiOptions& options, std::ostream& out, std::ostream& err) {
  // The same folders as the driver's module: where dozscan was built or installed, or DOZ_MODULE_PATH.
  const std::vector<std::string> folders = win16::ModuleSearchPath();
  if (const std::optional<std::filesystem::path> candidate = win16::FindInFolders(folders, ui::kUiLibraryFile)) {
    // Never closed: the server's threads and handlers live in it until the process ends.
    void* library = dlopen(candidate->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* reason = dlerror();
      err << "dozscan: cannot open " << candidate->string() << ": " << (reason ? reason : "unknown error") << "\n";
      return 1;
    }
    auto entry = reinterpret_cast<ui::UiEntryProc>(dlsym(library, ui::kUiEntrySymbol));
    if (entry == nullptr) {
      err << "dozscan: " << candidate->string() << " has no " << ui::kUiEntrySymbol << "\n";
      return 1;
    }
    return entry(&options, &out, &err);
  }
  err << "dozscan: " << ui::kUiLibraryFile << " was not found in";
  for (std::size_t i = 0; i < folders.size(); ++i) err << (i == 0 ? " " : ", ") << folders[i];
  err << " (DOZ_MODULE_PATH names further folders to look in)\n";
  return 1;
}

}  // namespace app
