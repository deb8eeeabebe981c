// `dozscan --list-devices` (-L): the scanner device given by -d or DIRUV_DEVICE, and the built-in
// software scanner, each with the model text the driver reads from it.
#pragma once

#include <ostream>
#include <string>

namespace app {

struct ListDevicesCommand {
  std::string devicePath;  // -d or DIRUV_DEVICE; empty when neither names one
};

// 0 listed; 1 the device that -d or DIRUV_DEVICE names did not answer.
int RunListDevices(const ListDevicesCommand& command, std::ostream& out, std::ostream& err);

}  // namespace app
