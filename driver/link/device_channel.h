// The one connection to the scanner: opened lazily by its first user, shared until closed.
#pragma once

#include "win16/types.h"

namespace driver {

inline constexpr const char* kScannerDeviceName = "_DIRUV";

// The handle (> 0), or -1; a failed open leaves the channel closed.
INT16 OpenScannerDevice(const char* name);
void CloseScannerDevice();
// Bytes moved, or -1; -1 also when the channel is closed, without touching any device.
INT16 WriteScannerDevice(const void* bytes, INT16 count);
INT16 ReadScannerDevice(void* buffer, INT16 count);

}  // namespace driver
