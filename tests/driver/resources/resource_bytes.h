// The bytes of one resource of the loaded DRIVER, read through the platform's resource calls.
#pragma once

#include <vector>

#include "win16/kernel/resource.h"
#include "win16/types.h"

namespace resourcetest {

inline std::vector<BYTE> ResourceBytes(HINSTANCE instance, WORD id, WORD type) {
  const HRSRC found = FindResource(instance, id, type);
  if (found == 0) return {};
  const HGLOBAL loaded = LoadResource(instance, found);
  std::vector<BYTE> bytes;
  if (const auto* p = static_cast<const BYTE*>(LockResource(loaded))) {
    bytes.assign(p, p + SizeofResource(instance, found));
    UnlockResource(loaded);
  }
  FreeResource(loaded);
  return bytes;
}

}  // namespace resourcetest
