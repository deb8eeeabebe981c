/*
 * Serves resources and strings out of the images of loaded modules. A resource goes through three
 * steps: FindResource gives a number for the entry, LoadResource copies its bytes under a new
 * handle, and LockResource gives the address of that copy; FreeResource drops it. The tables, the
 * handle counter and the switches that make a step fail sit in one shared state. LoadString stands
 * apart and reads the module's string list directly.
 */
#include "win16/kernel/resource.h"

#include <cstring>
#include <map>
#include <vector>

#include "win16/kernel/module.h"

namespace win16 {
namespace {

struct Found {
  HINSTANCE instance;
  // Points into the module's image and owns nothing.
  const ResourceEntry* entry;
};

struct Loaded {
  // A private copy for each load, so writing through a locked pointer does not change the module's
  // image.
  std::vector<BYTE> bytes;
  int locks = 0;
};

struct ResourceState {
  std::vector<Found> found;  // HRSRC is an index + 1
  std::map<HGLOBAL, Loaded> loaded;
  HGLOBAL nextHandle = 0x2000;
  bool failFind = false;
  bool failLoad = false;
  bool failLock = false;
};

ResourceState& state() {
  static ResourceState instance;
  return instance;
}

const Found* FoundOf(HRSRC resource) {
  const auto& found = state().found;
  // 0 is the failure value, so valid numbers run from 1 to found.size().
  if (resource == 0 || resource > found.size()) return nullptr;
  return &found[resource - 1];
}

}  // namespace

void SetResourceFault(ResourceStep step, bool fail) {
  switch (step) {
    case ResourceStep::Find:
      state().failFind = fail;
      break;
    case ResourceStep::Load:
      state().failLoad = fail;
      break;
    case ResourceStep::Lock:
      state().failLock = fail;
      break;
  }
}

void ClearResourceFaults() { state().failFind = state().failLoad = state().failLock = false; }

int LoadedResourceCount() { return static_cast<int>(state().loaded.size()); }

void ResetResources() { state() = ResourceState{}; }

}  // namespace win16

using namespace win16;

HRSRC FindResource(HINSTANCE instance, WORD id, WORD type) {
  if (state().failFind) return 0;
  const ModuleImage* image = FindLoadedImage(instance);
  if (image == nullptr) return 0;
  for (const ResourceEntry& entry : image->resources) {
    if (entry.type == type && entry.id == id) {
      auto& found = state().found;
      for (std::size_t i = 0; i < found.size(); ++i) {
        // Finding the same entry again returns its old number, so repeated lookups do not make the
        // table grow.
        if (found[i].instance == instance && found[i].entry == &entry) return static_cast<HRSRC>(i + 1);
      }
      // At 0xFFFF entries the next number would be 0x10000, which a 16-bit HRSRC would cut to 0.
      if (found.size() >= 0xFFFF) return 0;
      found.push_back(Found{instance, &entry});
      return static_cast<HRSRC>(found.size());
    }
  }
  return 0;
}

HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource) {
  if (state().failLoad) return 0;
  const Found* found = FoundOf(resource);
  // The resource must have been found through the same module handle.
  if (found == nullptr || found->instance != instance) return 0;
  ResourceState& s = state();
  HGLOBAL handle = s.nextHandle;
  while (handle == 0 || s.loaded.count(handle) != 0) ++handle;
  // The counter may wrap to 0 here; the loop above skips 0 and handles still in use on the next
  // load.
  s.nextHandle = static_cast<HGLOBAL>(handle + 1);
  s.loaded[handle].bytes.assign(found->entry->bytes.begin(), found->entry->bytes.end());
  return handle;
}

void* LockResource(HGLOBAL loaded) {
  if (state().failLock) return nullptr;
  auto it = state().loaded.find(loaded);
  if (it == state().loaded.end()) return nullptr;
  ++it->second.locks;
  // A zero-length resource still locks to a valid, empty address.
  if (it->second.bytes.empty()) it->second.bytes.reserve(1);
  // The address stays the same over repeated locks and unlocks, and ends with FreeResource.
  return it->second.bytes.data();
}

BOOL UnlockResource(HGLOBAL loaded) {
  auto it = state().loaded.find(loaded);
  // An unlock without a matching lock is refused, so the count does not go below 0.
  if (it == state().loaded.end() || it->second.locks == 0) return FALSE;
  --it->second.locks;
  return TRUE;
}

BOOL FreeResource(HGLOBAL loaded) { return state().loaded.erase(loaded) != 0 ? TRUE : FALSE; }

DWORD SizeofResource(HINSTANCE instance, HRSRC resource) {
  const Found* found = FoundOf(resource);
  if (found == nullptr || found->instance != instance) return 0;
  return static_cast<DWORD>(found->entry->bytes.size());
}

int LoadString(HINSTANCE instance, UINT id, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // Cleared first, so a missing module or id leaves an empty string in the buffer.
  buffer[0] = '\0';
  const ModuleImage* image = FindLoadedImage(instance);
  if (image == nullptr) return 0;
  for (const StringEntry& entry : image->strings) {
    if (entry.id != id) continue;
    // Keeps room for the NUL: with size 5, "Hello" becomes "Hell" and the result is 4.
    const std::size_t length = std::min<std::size_t>(std::strlen(entry.text), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, entry.text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
  }
  return 0;
}
