#include "driver/data_segment.h"
#include "driver/link/command_protocol.h"
#include "driver/link/device_channel.h"
#include "driver/link/scanner_commands.h"
#include "driver/resources/resource_ids.h"
#include "win16/kernel/resource.h"
#include "win16/user/message_box.h"

namespace driver {

constexpr UINT kDeviceErrorStringBase = kStringClearErrorFailed;  // the string of code 0

void ReportDeviceError(HWND owner, INT16 code) {
  char text[80];
  text[0] = '\0';
  LoadString(State().instance, static_cast<UINT>(kDeviceErrorStringBase + code), text, sizeof text);
  // Retry and Cancel lead on alike: the caller goes on with its own failure path.
  MessageBox(owner, text, kMessageCaption, kDeviceMessageStyle);
  if (OpenScannerDevice(kScannerDeviceName) == -1) return;
  SendCommand(command::kClearError);
}

}  // namespace driver
