// Where the driver's _DIRUV leads: the path the user gave, or the in-process emulator behind the
// DOS layer's backend interface.
#pragma once

#include <functional>
#include <memory>
#include <ostream>

#include "app/devices/driver_host.h"

namespace app {

struct ConnectedDevice {
  std::shared_ptr<void> keepAlive;  // the emulator, while the driver may talk to it
  // Lays the picture of a page (from 1) on the built-in scanner; empty for any other device.
  std::function<void(int page)> placePage;
};

// Maps _DIRUV for this run. Every picture is read here, before any scan, so a bad one is found
// first. Throws std::runtime_error (a picture that cannot be read).
ConnectedDevice ConnectScannerDevice(const DeviceChoice& device, std::ostream& err);

}  // namespace app
