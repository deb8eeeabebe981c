#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace scanner {

// What the device reports through its error status and its current-error reply.
enum class DeviceError {
  kNone,
  kCommand,
  kUnknownCommand,
  kParameter,
  kIllegalWindow,
  kPaperJam,
  kHardwareFailure,
};

// The number sent as the error status (parameter 257); 0 only for kNone.
int ErrorStatusValue(DeviceError error);

// The value part of the current-error reply (parameter 259). The host decodes a short reply by
// its first value character and a long one by the fourth, so the codes are chosen to land there.
std::string CurrentErrorValue(DeviceError error);

// Option spellings: "none", "command", "unknown-command", "parameter", "illegal-window",
// "paper-jam", "hardware-failure".
std::string_view DeviceErrorName(DeviceError error);
std::optional<DeviceError> ParseDeviceError(std::string_view name);

}  // namespace scanner
