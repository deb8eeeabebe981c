// Module resources by type and id, and the string table.
#pragma once

#include "win16/types.h"

namespace win16 {

enum class ResourceStep { Find, Load, Lock };

// Makes the given step fail for every resource until cleared; tests use it to reach failure paths.
void SetResourceFault(ResourceStep step, bool fail);
void ClearResourceFaults();
// Resources loaded and not yet freed, so tests can see that a caller gave back what it took.
int LoadedResourceCount();
void ResetResources();

}  // namespace win16

HRSRC FindResource(HINSTANCE instance, WORD id, WORD type);
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
void* LockResource(HGLOBAL loaded);
BOOL UnlockResource(HGLOBAL loaded);
BOOL FreeResource(HGLOBAL loaded);
DWORD SizeofResource(HINSTANCE instance, HRSRC resource);

// Copies at most size - 1 characters of string `id` and a NUL; returns the count, 0 for a missing id.
int LoadString(HINSTANCE instance, UINT id, char* buffer, int size);
