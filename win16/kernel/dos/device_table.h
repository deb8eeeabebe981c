// Internal to the DOS layer: the table of open handles and the trace, shared by DOS3Call and the
// file handle calls.
#pragma once

#include <memory>

#include "win16/kernel/dos/device_map.h"

namespace win16::dos {

// DOS hands out 0 to 4 to the standard devices; ours start after them. Twenty handles are what
// the default FILES= gives a program.
constexpr HFILE kFirstHandle = 5;
constexpr HFILE kHandleLimit = 20;

// The backend behind an open handle, nullptr when the handle is not open.
DeviceBackend* OpenBackend(HFILE handle);
// A free handle bound to `backend`, or -1 when the table is full.
HFILE AllocateHandle(std::shared_ptr<DeviceBackend> backend);
void ReleaseHandle(HFILE handle);
void CloseAllHandles();

void Trace(DeviceOperation operation, HFILE handle, std::size_t requested, long result, const BYTE* bytes);

// _lread's work: `count` bytes through the handle's backend, counted and traced; the bytes moved,
// or -1 when the handle is not open, the buffer is missing or the backend failed.
long ReadDevice(HFILE handle, BYTE* buffer, std::size_t count);

}  // namespace win16::dos
