#include "scanner/device_error.h"

#include <array>

namespace scanner {
namespace {

struct ErrorEntry {
  DeviceError error;
  std::string_view name;
  int status;  // also the value of the current-error reply, except for kNone
};

// A one-digit status is read back by its only digit; a four-digit one by its last digit, which
// is 4 for a paper jam and anything else for a hardware failure.
constexpr std::array<ErrorEntry, 7> kErrors{{
    {DeviceError::kNone, "none", 0},
    {DeviceError::kCommand, "command", 4},
    {DeviceError::kUnknownCommand, "unknown-command", 1},
    {DeviceError::kParameter, "parameter", 2},
    {DeviceError::kIllegalWindow, "illegal-window", 3},
    {DeviceError::kPaperJam, "paper-jam", 1004},
    {DeviceError::kHardwareFailure, "hardware-failure", 1001},
}};

const ErrorEntry& Entry(DeviceError error) {
  for (const auto& entry : kErrors) {
    if (entry.error == error) return entry;
  }
  return kErrors[0];
}

}  // namespace

int ErrorStatusValue(DeviceError error) { return Entry(error).status; }

std::string CurrentErrorValue(DeviceError error) {
  // "N" is both the value and the terminating capital of the no-error reply.
  if (error == DeviceError::kNone) return "N";
  return std::to_string(Entry(error).status);
}

std::string_view DeviceErrorName(DeviceError error) { return Entry(error).name; }

std::optional<DeviceError> ParseDeviceError(std::string_view name) {
  for (const auto& entry : kErrors) {
    if (entry.name == name) return entry.error;
  }
  return std::nullopt;
}

}  // namespace scanner
