#include "app/scanner_device.h"

#include "app/emulator_device.h"
#include "scanner/emulator_cli.h"
#include "win16/kernel/dos/device_map.h"

namespace app {

std::shared_ptr<void> ConnectScannerDevice(const DeviceChoice& device, std::ostream&) {
  if (device.backend) {
    win16::MapDeviceToBackend("_DIRUV", device.backend);
    return device.backend;
  }
  if (!device.path.empty()) {
    win16::MapDeviceToPath("_DIRUV", device.path);
    return nullptr;
  }
  scanner::EmulatorCliSettings settings;
  settings.imagePath = device.image;
  if (!device.model.empty()) settings.options.model = device.model;
  auto emulator = std::make_shared<scanner::Emulator>(scanner::MakeEmulatorOptions(settings));
  win16::MapDeviceToBackend("_DIRUV", std::make_shared<EmulatorDevice>(emulator));
  return emulator;
}

}  // namespace app
