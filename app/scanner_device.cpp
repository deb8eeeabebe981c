/*
 * Checks the user's choice of scanner and maps _DIRUV to it. A backend handed in comes first, then
 * a path, then a new emulator. Only the emulator is set up from the image and model, so
 * CheckDeviceChoice belongs before ConnectScannerDevice.
 */
#include "app/scanner_device.h"

#include <string>
#include <utility>

#include "app/emulator_device.h"
#include "app/settings_options.h"
#include "scanner/emulator_cli.h"
#include "win16/kernel/dos/device_map.h"

namespace app {

void CheckDeviceChoice(const DeviceChoice& device) {
  if (device.backend || device.path.empty()) return;
  for (const auto& [option, value] : {std::pair{"--image", &device.image}, std::pair{"--model", &device.model}}) {
    if (!value->empty()) {
      throw UsageError(std::string(option) + " sets up the built-in scanner, which does not serve when a device is " +
                       "named (" + device.path + ", from -d or DIRUV_DEVICE)");
    }
  }
}

std::shared_ptr<void> ConnectScannerDevice(const DeviceChoice& device, std::ostream&) {
  if (device.backend) {
    win16::MapDeviceToBackend("_DIRUV", device.backend);
    return device.backend;
  }
  if (!device.path.empty()) {
    win16::MapDeviceToPath("_DIRUV", device.path);
    // A path leaves no object for the caller to keep alive.
    return nullptr;
  }
  scanner::EmulatorCliSettings settings;
  settings.imagePath = device.image;
  if (!device.model.empty()) settings.options.model = device.model;
  auto emulator = std::make_shared<scanner::Emulator>(scanner::MakeEmulatorOptions(settings));
  // The device wrapper and the caller share this one emulator.
  win16::MapDeviceToBackend("_DIRUV", std::make_shared<EmulatorDevice>(emulator));
  return emulator;
}

}  // namespace app
