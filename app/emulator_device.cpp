/*
 * Answers DOS device calls from the in-process emulator. Open and Close keep a set of handles, so
 * closing one that is not in it changes nothing; transfers ignore the handle and all reach the
 * same emulator. Write fails once the emulator has hung up.
 */
#include "app/emulator_device.h"

#include <span>

namespace app {

WORD EmulatorDevice::Open(HFILE handle, BYTE) {
  open_.insert(handle);
  return win16::kDosOk;
}

WORD EmulatorDevice::Close(HFILE handle) {
  open_.erase(handle);
  return win16::kDosOk;
}

WORD EmulatorDevice::GetDeviceInformation(HFILE, WORD* information) {
  *information = information_;
  return win16::kDosOk;
}

WORD EmulatorDevice::SetDeviceInformation(HFILE, WORD information) {
  // The character-device bit is the device's, not the caller's to change.
  information_ = static_cast<WORD>((information & ~win16::kDeviceInfoCharacterDevice) | win16::kDeviceInfoCharacterDevice);
  return win16::kDosOk;
}

long EmulatorDevice::Read(HFILE, BYTE* buffer, std::size_t count) {
  std::size_t total = 0;
  while (total < count) {
    const std::size_t n = emulator_->Read(std::span<std::uint8_t>(buffer + total, count - total));
    // Zero bytes means nothing more is ready; without this exit the loop would spin. With 10
    // wanted and 4 ready, 4 is returned.
    if (n == 0) break;
    total += n;
  }
  return static_cast<long>(total);
}

long EmulatorDevice::Write(HFILE, const BYTE* bytes, std::size_t count) {
  if (emulator_->HungUp()) return -1;
  emulator_->Write(std::span<const std::uint8_t>(bytes, count));
  return static_cast<long>(count);
}

}  // namespace app
