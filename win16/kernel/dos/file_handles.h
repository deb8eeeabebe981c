// The kernel's file handle calls on handles that DOS3Call opened. Every call checks its handle
// first: a handle that is not open fails cleanly and reaches no backend.
#pragma once

#include "win16/types.h"

constexpr UINT kFileError = 0xFFFF;  // HFILE_ERROR as the unsigned result of _lread and _lwrite

// Returns the bytes read (fewer when the device fell silent) or kFileError.
UINT _lread(HFILE handle, void* buffer, UINT count);
// Writes everything and returns count, or kFileError.
UINT _lwrite(HFILE handle, const void* bytes, UINT count);
// 0, or HFILE_ERROR for a handle that is not open.
HFILE _lclose(HFILE handle);
