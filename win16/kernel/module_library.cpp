/*
 * Turns a module name into an image by way of a shared library. The name is checked and made into
 * a file name, the search folders are tried in order, and the first regular file found is opened
 * and asked for its descriptor. Failures come back as nullopt with the reason in the caller's
 * string, so nothing is registered here; LoadLibrary does that with the result.
 */
#include "win16/kernel/module_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace win16 {
namespace {

// The upper-casing makes the lookup independent of the caller's spelling on a case-sensitive file
// system: "shell" and "Shell" both give libSHELL.so.
std::string LibraryFileName(std::string_view name) {
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return "lib" + upper + ".so";
}

std::string ExecutableFolder() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // An unreadable link gives an empty string, which ModuleSearchPath takes as no folder.
  return error ? std::string() : executable.parent_path().string();
}

// A module name is a plain name, never a path: it must not pick a file outside the module path.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name.size() <= 64 &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

}  // namespace

std::vector<std::string> ModuleSearchPath() {
  std::vector<std::string> folders;
  if (const char* path = std::getenv("DOZ_MODULE_PATH"); path != nullptr) {
    std::string_view rest(path);
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      // Empty entries are dropped: "/a::/b" gives "/a" and "/b".
      if (!entry.empty()) folders.emplace_back(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (const std::string executable = ExecutableFolder(); !executable.empty()) {
    folders.push_back(executable);
    // For an executable in /usr/bin this adds /usr/lib/dozscan.
    folders.push_back((std::filesystem::path(executable).parent_path() / "lib" / "dozscan").string());
  }
  return folders;
}

std::optional<std::filesystem::path> FindInFolders(const std::vector<std::string>& folders, const std::string& file) {
  for (const std::string& folder : folders) {
    std::filesystem::path candidate = std::filesystem::path(folder) / file;
    std::error_code error;
    // The overload with an error code does not throw, so a missing or unreadable folder just
    // counts as a miss and the search goes on.
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::string NotFoundInFolders(const std::string& file, const std::vector<std::string>& folders) {
  std::string text = file + " was not found in ";
  if (folders.empty()) text += "any folder (no DOZ_MODULE_PATH, and the executable's folder is unknown)";
  for (std::size_t i = 0; i < folders.size(); ++i) text += (i == 0 ? "" : ", ") + folders[i];
  return text;
}

std::optional<ModuleImage> OpenModuleLibrary(std::string_view name, std::string& why) {
  if (!IsPlainName(name)) {
    why = "\"" + std::string(name) + "\" is not a module name";
    return std::nullopt;
  }
  const std::string file = LibraryFileName(name);
  const std::vector<std::string> folders = ModuleSearchPath();
  const std::optional<std::filesystem::path> candidate = FindInFolders(folders, file);
  if (!candidate) {
    why = NotFoundInFolders(file, folders);
    return std::nullopt;
  }
  // RTLD_NOW makes an unresolved function fail here, where it can be reported, and not at a later
  // call. RTLD_LOCAL keeps the library's symbols from serving later libraries, which all export
  // the same descriptor name.
  void* library = dlopen(candidate->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // Read at once, because dlerror reports the latest failure and clears it.
    const char* reason = dlerror();
    why = reason ? reason : (candidate->string() + " would not open");
    return std::nullopt;
  }
  auto descriptor = reinterpret_cast<ModuleDescriptorProc>(dlsym(library, kModuleDescriptorSymbol));
  const ModuleImage* image = descriptor ? descriptor() : nullptr;
  if (image == nullptr) {
    dlclose(library);
    why = candidate->string() + " is not a module library (it has no " + kModuleDescriptorSymbol + ")";
    return std::nullopt;
  }
  // The copy is shallow: its export names, resource bytes and procedures still point into the
  // library, which is why this path has no dlclose.
  return *image;
}

}  // namespace win16
