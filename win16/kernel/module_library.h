// Modules kept as shared libraries: lib<NAME>.so on the module path, opened when LoadLibrary asks
// for a name that no image in the process answers to.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win16/kernel/module.h"

namespace win16 {

// The folders searched, in order: each entry of DOZ_MODULE_PATH (separated by ':'), the folder of
// the running executable, and lib/dozscan beside that folder (an installed layout).
std::vector<std::string> ModuleSearchPath();

// `file` in the first of `folders` that holds it as a regular file; nullopt when none does.
std::optional<std::filesystem::path> FindInFolders(const std::vector<std::string>& folders, const std::string& file);
// Where FindInFolders looked in vain: "FILE was not found in A, B", or in no folder at all.
std::string NotFoundInFolders(const std::string& file, const std::vector<std::string>& folders);

// The image of lib<NAME>.so from the first folder that has one. The library stays open for the
// life of the process, so the image's procedures stay valid. Without one, nullopt and `why` says
// where it looked or why the library would not open.
std::optional<ModuleImage> OpenModuleLibrary(std::string_view name, std::string& why);

}  // namespace win16
