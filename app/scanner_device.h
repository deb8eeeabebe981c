// Where the driver's _DIRUV leads: the path the user gave, or the in-process emulator behind the
// DOS layer's backend interface.
#pragma once

#include <memory>
#include <ostream>

#include "app/driver_host.h"

namespace app {

// Options of the built-in scanner (--image, --model) with a real device (-d or DIRUV_DEVICE) would be
// silently ignored: a usage error (UsageError).
void CheckDeviceChoice(const DeviceChoice& device);

// Maps _DIRUV for this run; the returned object keeps the emulator alive. Throws
// std::runtime_error (an image that cannot be read).
std::shared_ptr<void> ConnectScannerDevice(const DeviceChoice& device, std::ostream& err);

}  // namespace app
