/*
 * Adapts the in-process emulator to the device interface: reads and writes go to the current
 * emulator, while the open-handle count and the information word are kept here and so outlast a
 * power cycle.
 */
#include "tests/soak/swappable_scanner.h"

#include <span>

namespace soak {

WORD SwappableScanner::Open(HFILE, BYTE) {
  ++openHandles_;
  return win16::kDosOk;
}

WORD SwappableScanner::Close(HFILE) {
  --openHandles_;
  return win16::kDosOk;
}

WORD SwappableScanner::GetDeviceInformation(HFILE, WORD* information) {
  *information = information_;
  return win16::kDosOk;
}

WORD SwappableScanner::SetDeviceInformation(HFILE, WORD information) {
  // Only the low byte can be set: 0x12C0 given 0x34A0 becomes 0x12A0.
  information_ = static_cast<WORD>((information_ & 0xFF00) | (information & 0x00FF));
  return win16::kDosOk;
}

long SwappableScanner::Read(HFILE, BYTE* buffer, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const std::size_t n = emulator_->Read(std::span<std::uint8_t>(buffer + got, count - got));
    if (n == 0) {
      // A hang-up fails the whole read, even when earlier passes have already put bytes in the
      // buffer.
      if (emulator_->HungUp()) return -1;
      break;
    }
    got += n;
  }
  return static_cast<long>(got);
}

long SwappableScanner::Write(HFILE, const BYTE* bytes, std::size_t count) {
  if (emulator_->HungUp()) return -1;
  emulator_->Write(std::span<const std::uint8_t>(bytes, count));
  return static_cast<long>(count);
}

}  // namespace soak
