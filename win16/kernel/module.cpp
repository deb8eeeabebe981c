/*
 * Keeps one registry with two tables: images that can be loaded, and loaded modules keyed by
 * upper-case name. LoadLibrary finds or opens an image, binds its imports (loading the modules
 * they name by the same route), registers its data segment, takes a handle and runs the start
 * procedure. FreeLibrary undoes this when the last reference goes. Lookups by handle go from the
 * loaded entry to its image by name, so an image must stay registered while its module is loaded.
 * The registry has no lock of its own.
 */
#include "win16/kernel/module.h"

#include <algorithm>
#include <cctype>
#include <list>
#include <map>
#include <optional>

#include "win16/kernel/module_library.h"
#include "win16/kernel/selector.h"

namespace win16 {
namespace {

struct LoadedModule {
  HINSTANCE instance = 0;
  // 0 when no data segment is registered for the module.
  WORD dataSelector = 0;
  int references = 0;
  // Holds one reference on each distinct imported module; FreeLibrary gives them back at unload.
  std::vector<HINSTANCE> dependencies;
};

constexpr HINSTANCE kFirstInstance = 0x1000;
constexpr HINSTANCE kInstanceStep = 0x10;

struct Registry {
  std::list<ModuleImage> images;               // a list: loading one module may register another under a held pointer
  std::map<std::string, LoadedModule> loaded;  // by upper-case name
  HINSTANCE nextInstance = kFirstInstance;
  std::string lastLoadError;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

std::string UpperName(std::string_view name) {
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return upper;
}

ModuleImage* FindImage(std::string_view name) {
  const std::string key = UpperName(name);
  for (ModuleImage& image : registry().images) {
    if (UpperName(image.name) == key) return &image;
  }
  return nullptr;
}

// Scans the values because the map is keyed by name. The pointer reaches the live entry, so a
// reference count can be changed through it, and it is valid until that entry is erased.
std::pair<const std::string, LoadedModule>* FindLoaded(HINSTANCE instance) {
  for (auto& entry : registry().loaded) {
    if (entry.second.instance == instance) return &entry;
  }
  return nullptr;
}

// Handles are 16-bit: a process that loads and frees modules for long comes round again, and must
// then neither hand out a value that reads as a load error nor one that a loaded module still has.
HINSTANCE TakeInstance() {
  Registry& r = registry();
  for (;;) {
    const HINSTANCE candidate = r.nextInstance;
    r.nextInstance = static_cast<HINSTANCE>(candidate + kInstanceStep);
    // After 0xFFF0 the 16-bit sum wraps to 0, which sends the walk back to 0x1000.
    if (r.nextInstance < kFirstInstance) r.nextInstance = kFirstInstance;
    if (FindLoaded(candidate) == nullptr) return candidate;
  }
}

// Runs in two passes: the first finds every export and fills the slots, so a missing one is
// reported before any dependency is loaded; the second takes the references that keep those
// procedures' modules loaded.
bool BindImports(const ModuleImage& image, std::vector<HINSTANCE>& dependencies) {
  for (const ImportEntry& import : image.imports) {
    // Looks among registered images only, so the imported module must be registered before the
    // importing one is loaded.
    const ModuleImage* target = FindImage(import.module);
    const ExportEntry* entry = target ? FindExport(*target, import.ordinal) : nullptr;
    if (entry == nullptr) {
      registry().lastLoadError =
          image.name + " imports " + import.module + "." + std::to_string(import.ordinal) + ", which is not there";
      return false;
    }
    *import.slot = entry->proc;
  }
  std::vector<std::string> modules;
  for (const ImportEntry& import : image.imports) {
    const std::string key = UpperName(import.module);
    // Five imports from one module still take a single reference, matching the single FreeLibrary
    // at unload.
    if (std::find(modules.begin(), modules.end(), key) == modules.end()) modules.push_back(key);
  }
  for (const std::string& module : modules) {
    const HINSTANCE dependency = LoadLibrary(module.c_str());
    if (dependency < HINSTANCE_ERROR) {
      // Gives back the dependencies loaded so far. The inner LoadLibrary has already set the error
      // text, so none is written here; its own code, say 20 for a refused start, reaches the outer
      // caller as LOADERROR_IMPORT.
      for (HINSTANCE loadedDependency : dependencies) FreeLibrary(loadedDependency);
      dependencies.clear();
      return false;
    }
    dependencies.push_back(dependency);
  }
  return true;
}

}  // namespace

void RegisterModuleImage(ModuleImage image) {
  Registry& r = registry();
  const std::string key = UpperName(image.name);
  // A loaded module's image is left alone, since handles, export pointers and its exit procedure
  // are still looked up through it.
  if (r.loaded.count(key) != 0) return;
  auto existing =
      std::find_if(r.images.begin(), r.images.end(), [&](const ModuleImage& m) { return UpperName(m.name) == key; });
  if (existing != r.images.end()) {
    *existing = std::move(image);
  } else {
    r.images.push_back(std::move(image));
  }
}

void UnregisterModuleImage(std::string_view name) {
  Registry& r = registry();
  const std::string key = UpperName(name);
  if (r.loaded.count(key) != 0) return;
  std::erase_if(r.images, [&](const ModuleImage& m) { return UpperName(m.name) == key; });
}

void ResetModules() {
  Registry& r = registry();
  // Gives back the data selectors while the entries that hold them still exist. No exit procedure
  // runs here, unlike in FreeLibrary.
  for (auto& [name, module] : r.loaded) {
    if (module.dataSelector != 0) UnregisterSegment(module.dataSelector);
  }
  r.loaded.clear();
  r.images.clear();
  r.nextInstance = kFirstInstance;
}

const std::string& LastLoadError() { return registry().lastLoadError; }

const ModuleImage* FindLoadedImage(HINSTANCE instance) {
  auto* entry = FindLoaded(instance);
  return entry ? FindImage(entry->first) : nullptr;
}

const ExportEntry* FindExport(const ModuleImage& image, std::string_view name) {
  const std::string key = UpperName(name);
  for (const ExportEntry& entry : image.exports) {
    // An ordinal-only export has no name to compare. With duplicate names the first entry in the
    // list wins.
    if (entry.name != nullptr && UpperName(entry.name) == key) return &entry;
  }
  return nullptr;
}

const ExportEntry* FindExport(const ModuleImage& image, WORD ordinal) {
  for (const ExportEntry& entry : image.exports) {
    if (entry.ordinal == ordinal) return &entry;
  }
  return nullptr;
}

WORD DataSegmentOf(HINSTANCE instance) {
  auto* entry = FindLoaded(instance);
  // 0 stands both for an unknown handle and for a module without a data segment.
  return entry ? entry->second.dataSelector : 0;
}

}  // namespace win16

using namespace win16;

HINSTANCE LoadLibrary(const char* name) {
  if (name == nullptr) return LOADERROR_NOT_FOUND;
  Registry& r = registry();
  const std::string key = UpperName(name);
  if (auto it = r.loaded.find(key); it != r.loaded.end()) {
    // A repeated load runs neither reset nor start: it returns the same handle, and two loads need
    // two FreeLibrary calls before the module goes.
    ++it->second.references;
    return it->second.instance;
  }
  ModuleImage* image = FindImage(name);
  if (image == nullptr) {
    // Not in the process: the module's own library on the module path, bound like any image.
    std::optional<ModuleImage> opened = OpenModuleLibrary(name, r.lastLoadError);
    if (!opened) return LOADERROR_NOT_FOUND;
    RegisterModuleImage(std::move(*opened));
    // The image was registered under the name it carries itself, so a library whose image bears
    // another name is not found under the requested one.
    image = FindImage(name);
    if (image == nullptr) return LOADERROR_NOT_FOUND;
  }

  LoadedModule module;
  if (!BindImports(*image, module.dependencies)) return LOADERROR_IMPORT;

  // Every load starts from the segment's initial image, so no state survives an unload.
  if (image->data.reset != nullptr) image->data.reset();
  if (image->data.base != nullptr && image->data.size != 0) {
    module.dataSelector = RegisterSegment(image->data.base, image->data.size);
  }
  module.instance = TakeInstance();
  module.references = 1;
  // Entered before the start procedure runs, so that procedure can already use its own handle, for
  // example to find its resources.
  r.loaded[key] = module;

  if (image->start != nullptr && image->start(module.instance, module.dataSelector, image->heapSize, "") == FALSE) {
    // A refused start is rolled back by hand rather than through FreeLibrary, so the exit
    // procedure of a module that never started is not called.
    if (module.dataSelector != 0) UnregisterSegment(module.dataSelector);
    r.loaded.erase(key);
    for (HINSTANCE dependency : module.dependencies) FreeLibrary(dependency);
    r.lastLoadError = image->name + " refused to start";
    return LOADERROR_START;
  }
  return module.instance;
}

void FreeLibrary(HINSTANCE instance) {
  auto* entry = FindLoaded(instance);
  // Error codes from LoadLibrary end here as well: handles start at 0x1000, so a value such as 2
  // matches no module.
  if (entry == nullptr) return;
  if (--entry->second.references > 0) return;
  // Copied because the entry is erased below, while its name, selector and dependencies are still
  // needed.
  const std::string key = entry->first;
  const LoadedModule module = entry->second;
  if (const ModuleImage* image = FindImage(key)) {
    // The exit procedure runs while the module is still listed and its data selector still
    // resolves.
    if (const ExportEntry* wep = FindExport(*image, std::string_view("WEP"))) {
      ProcAs<LibraryExitProc>(wep->proc)(0);
    }
  }
  if (module.dataSelector != 0) UnregisterSegment(module.dataSelector);
  registry().loaded.erase(key);
  // Dependencies go last, so the exit procedure could still call the imports bound to them.
  for (HINSTANCE dependency : module.dependencies) FreeLibrary(dependency);
}

HMODULE GetModuleHandle(const char* name) {
  if (name == nullptr) return 0;
  auto it = registry().loaded.find(UpperName(name));
  // Adds no reference, so the caller owes no FreeLibrary for this handle.
  return it == registry().loaded.end() ? 0 : it->second.instance;
}

FARPROC GetProcAddress(HINSTANCE instance, const char* name) {
  const ModuleImage* image = FindLoadedImage(instance);
  if (image == nullptr || name == nullptr) return nullptr;
  const ExportEntry* entry = FindExport(*image, std::string_view(name));
  return entry ? entry->proc : nullptr;
}

FARPROC GetProcAddress(HINSTANCE instance, WORD ordinal) {
  const ModuleImage* image = FindLoadedImage(instance);
  if (image == nullptr) return nullptr;
  const ExportEntry* entry = FindExport(*image, ordinal);
  return entry ? entry->proc : nullptr;
}
