/*
 * Puts a software scanner behind the DOS device calls. Reads and writes pass straight to the
 * shared emulator whatever the handle, while opens and closes only move a counter. A hang-up
 * surfaces as -1 from Read or Write; the other calls report success.
 */
#include "app/devices/emulator_device.h"

#include <span>

#include "win16/kernel/dos/device_map.h"

namespace app {

EmulatorDevice::EmulatorDevice(std::shared_ptr<scanner::Emulator> emulator) : emulator_(std::move(emulator)) {}

EmulatorDevice::EmulatorDevice(scanner::EmulatorOptions options)
    : emulator_(std::make_shared<scanner::Emulator>(std::move(options))) {}

std::shared_ptr<EmulatorDevice> EmulatorDevice::MapAs(std::string_view name, scanner::EmulatorOptions options) {
  auto device = std::make_shared<EmulatorDevice>(std::move(options));
  // The mapped object and the returned one are the same, so a caller can inspect or power-cycle
  // the scanner behind the name.
  win16::MapDeviceToBackend(name, device);
  return device;
}

WORD EmulatorDevice::Open(HFILE, BYTE) {
  ++openHandles_;
  return win16::kDosOk;
}

WORD EmulatorDevice::Close(HFILE) {
  --openHandles_;
  return win16::kDosOk;
}

WORD EmulatorDevice::GetDeviceInformation(HFILE, WORD* information) {
  *information = information_;
  return win16::kDosOk;
}

// Passing 0xFF20 changes only the low byte: the stored high byte stays.
WORD EmulatorDevice::SetDeviceInformation(HFILE, WORD information) {
  // The high byte and the character-device bit describe the device; only the mode bits are the caller's.
  information_ =
      static_cast<WORD>((information_ & 0xFF00) | (information & 0x00FF) | win16::kDeviceInfoCharacterDevice);
  return win16::kDosOk;
}

long EmulatorDevice::Read(HFILE, BYTE* buffer, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const std::size_t n = emulator_->Read(std::span<std::uint8_t>(buffer + got, count - got));
    if (n == 0) {
      // Hang-up is tested only once nothing more is ready, so bytes still queued are delivered
      // first. For a count of 100 with 60 ready, the result is 60 from a silent scanner but -1
      // from one that hung up.
      if (emulator_->HungUp()) return -1;
      break;
    }
    got += n;
  }
  return static_cast<long>(got);
}

long EmulatorDevice::Write(HFILE, const BYTE* bytes, std::size_t count) {
  if (emulator_->HungUp()) return -1;
  emulator_->Write(std::span<const std::uint8_t>(bytes, count));
  return static_cast<long>(count);
}

}  // namespace app
