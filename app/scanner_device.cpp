#include "app/scanner_device.h"

#include <cstdlib>

#include "app/emulator_device.h"
#include "app/settings_options.h"
#include "scanner/emulator_cli.h"
#include "win16/kernel/dos/device_map.h"

namespace app {

void ResolveDeviceChoice(DeviceChoice& device) {
  if (device.backend) return;
  std::string from = "-d";
  if (device.path.empty()) {
    const char* environment = std::getenv("DIRUV_DEVICE");
    if (environment != nullptr) device.path = environment;
    from = "DIRUV_DEVICE";
  }
  if (device.path.empty()) return;
  for (const auto& [option, value] : {std::pair{"--image", &device.image}, std::pair{"--model", &device.model}}) {
    if (!value->empty()) {
      throw UsageError(std::string(option) + " sets up the built-in scanner, but " + from + " names the device " +
                       device.path);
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
