/*
 * Decides what _DIRUV leads to and maps it. A ready backend wins over a path, and a path over the
 * built-in emulator, which is built here from the pictures and model. The returned ConnectedDevice
 * carries what must stay alive and, for several pictures, the function that changes the page on
 * the glass.
 */
#include "app/devices/scanner_device.h"

#include <algorithm>
#include <string>

#include "app/devices/emulator_device.h"
#include "scanner/emulator_cli.h"
#include "scanner/gray_image.h"
#include "scanner/pty_server.h"
#include "win16/kernel/dos/device_map.h"

namespace app {
namespace {

// Used when neither the option nor the picture file states a resolution.
constexpr double kDefaultPictureDpi = 300;

}  // namespace

ConnectedDevice ConnectScannerDevice(const DeviceChoice& device, std::ostream&) {
  ConnectedDevice connected;
  if (device.backend) {
    win16::MapDeviceToBackend("_DIRUV", device.backend);
    connected.keepAlive = device.backend;
    return connected;
  }
  if (!device.path.empty()) {
    win16::MapDeviceToPath("_DIRUV", device.path);
    return connected;
  }
  std::vector<std::shared_ptr<const scanner::ImageSource>> pictures;
  for (const std::string& path : device.image) {
    scanner::GrayImage picture = scanner::ReadImageFile(path);
    // The resolution is read before the picture is moved from below. It sets the size on the
    // glass: 1200 pixels at 300 dpi lie 4 inches wide.
    const double dpi = device.imageDpi           ? *device.imageDpi
                       : picture.dotsPerInch > 0 ? picture.dotsPerInch
                                                 : kDefaultPictureDpi;
    pictures.push_back(std::make_shared<scanner::PlacedImage>(std::move(picture), dpi));
  }
  scanner::EmulatorCliSettings settings;
  if (!device.model.empty()) settings.options.model = device.model;
  scanner::EmulatorOptions options = scanner::MakeEmulatorOptions(settings);
  if (!pictures.empty()) options.image = pictures.front();
  auto emulator = std::make_shared<scanner::Emulator>(std::move(options));
  // A real scanner makes its lines while the host takes the ones before: rendering on a thread of
  // its own keeps the software scanner from adding its time to the reading's.
  emulator->SetRenderAhead(scanner::PtyServer::kRenderAheadLines);
  win16::MapDeviceToBackend("_DIRUV", std::make_shared<EmulatorDevice>(emulator));
  connected.keepAlive = emulator;
  // A single picture already lies on the glass through the options, so placePage stays empty.
  if (pictures.size() > 1) {
    connected.placePage = [emulator, pictures](int page) {
      // Raising the page to 1 first keeps the unsigned subtraction from wrapping. With three
      // pictures, page 5 gives min(4, 2) = 2, the last one.
      const std::size_t index = std::min<std::size_t>(std::size_t(std::max(page, 1)) - 1, pictures.size() - 1);
      emulator->PlaceOnPlaten(pictures[index]);
    };
  }
  return connected;
}

}  // namespace app
