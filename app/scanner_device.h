// Where the driver's _DIRUV leads: the path the user gave, or the in-process emulator behind the
// DOS layer's backend interface.
#pragma once

#include <memory>
#include <ostream>

#include "app/driver_host.h"

namespace app {

// The device the user chose, as the README says: -d PATH, else the environment's DIRUV_DEVICE, else
// the built-in scanner. Throws UsageError when options of the built-in scanner (--image, --model)
// come with a real device, which would silently ignore them.
void ResolveDeviceChoice(DeviceChoice& device);

// Maps _DIRUV for this run; the returned object keeps the emulator alive. Throws
// std::runtime_error (an image that cannot be read).
std::shared_ptr<void> ConnectScannerDevice(const DeviceChoice& device, std::ostream& err);

}  // namespace app
