/*
 * Puts the scanner emulator behind the DOS device interface, so that reads and writes on a mapped
 * device name reach it directly. MapAs shares the device with the device map and its caller, which
 * can then inspect it.
 */
#include "tests/fakes/emulator_device.h"

#include "win16/kernel/dos/device_map.h"

namespace fakes {

EmulatorDevice::EmulatorDevice(scanner::EmulatorOptions options) : emulator_(std::move(options)) {}

std::shared_ptr<EmulatorDevice> EmulatorDevice::MapAs(std::string_view name, scanner::EmulatorOptions options) {
  auto device = std::make_shared<EmulatorDevice>(std::move(options));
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

WORD EmulatorDevice::SetDeviceInformation(HFILE, WORD information) {
  // Only the low byte can be set; the high byte stays as it was.
  information_ = static_cast<WORD>((information_ & 0xFF00) | (information & 0x00FF));
  return win16::kDosOk;
}

long EmulatorDevice::Read(HFILE, BYTE* buffer, std::size_t count) {
  std::size_t got = 0;
  // The emulator may hand out its data in pieces. A short count means nothing more was waiting; a
  // hang-up gives -1, even when bytes came earlier in this call.
  while (got < count) {
    const std::size_t n = emulator_.Read(std::span<std::uint8_t>(buffer + got, count - got));
    if (n == 0) {
      if (emulator_.HungUp()) return -1;
      break;
    }
    got += n;
  }
  return static_cast<long>(got);
}

long EmulatorDevice::Write(HFILE, const BYTE* bytes, std::size_t count) {
  if (emulator_.HungUp()) return -1;
  emulator_.Write(std::span<const std::uint8_t>(bytes, count));
  return static_cast<long>(count);
}

}  // namespace fakes
