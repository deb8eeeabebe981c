/*
 * Refuses options of the built-in scanner when a device path is named; a ready backend skips the
 * check, as it takes precedence over the path.
 */
#include "app/options/device_choice.h"

#include "app/options/settings_options.h"

namespace app {

void CheckDeviceChoice(const DeviceChoice& device) {
  if (device.backend || device.path.empty()) return;
  // Only the first match is reported: --image hides --model.
  const char* option = !device.image.empty()   ? "--image"
                       : device.imageDpi       ? "--image-dpi"
                       : !device.model.empty() ? "--model"
                                               : nullptr;
  if (option == nullptr) return;
  throw UsageError(std::string(option) +
                   " sets up the built-in scanner, which does not serve when a device is named (" + device.path +
                   ", from -d or DIRUV_DEVICE)");
}

}  // namespace app
