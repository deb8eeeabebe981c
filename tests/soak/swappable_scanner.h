// The in-process scanner behind _DIRUV, which the soak can power-cycle with new faults while the
// driver keeps its channel: the handle the driver holds then reaches the new scanner, as a cable
// does when the device behind it is switched off and on again.
#pragma once

#include <memory>

#include "scanner/emulator.h"
#include "win16/kernel/dos/device_backend.h"

namespace soak {

class SwappableScanner final : public win16::DeviceBackend {
 public:
  void PowerCycle(scanner::EmulatorOptions options) { emulator_ = std::make_unique<scanner::Emulator>(std::move(options)); }
  int OpenHandles() const { return openHandles_; }

  WORD Open(HFILE handle, BYTE accessMode) override;
  WORD Close(HFILE handle) override;
  WORD GetDeviceInformation(HFILE handle, WORD* information) override;
  WORD SetDeviceInformation(HFILE handle, WORD information) override;
  // A scanner with nothing more to send has fallen silent; one that hung up fails the read.
  long Read(HFILE handle, BYTE* buffer, std::size_t count) override;
  long Write(HFILE handle, const BYTE* bytes, std::size_t count) override;

 private:
  std::unique_ptr<scanner::Emulator> emulator_ = std::make_unique<scanner::Emulator>();
  WORD information_ = win16::kDeviceInfoCharacterDevice | win16::kDeviceInfoNotEof;
  int openHandles_ = 0;
};

}  // namespace soak
