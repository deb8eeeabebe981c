// Which scanner a command talks to, as the options name it: a device path, or the built-in
// emulator with its pictures and model. Only named here; app/devices connects it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win16/kernel/dos/device_backend.h"

namespace app {

struct DeviceChoice {
  std::string path;  // -d PATH; empty: the built-in emulator
  // The pictures on the built-in scanner's glass, page by page (the last one stays for the pages
  // after it); none: its test chart.
  std::vector<std::string> image;
  // The dots per inch at which the pictures lie; unset: what each file states, else 300.
  std::optional<double> imageDpi;
  std::string model;  // the emulator's model text; empty: its default
  // When set, stands behind _DIRUV as it is (a web session's emulator, a test's faulty device).
  std::shared_ptr<win16::DeviceBackend> backend;
};

// Options of the built-in scanner (--image, --image-dpi, --model) with a real device (-d or
// DIRUV_DEVICE) would be silently ignored: a usage error (UsageError).
void CheckDeviceChoice(const DeviceChoice& device);

}  // namespace app
