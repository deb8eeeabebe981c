// The in-process emulator as a DOS device: bytes written go to the emulator, reads take what it
// has ready. The emulator never blocks, so a read that finds nothing more is the device falling
// silent and returns what it has at once, as a real device would after the read timeout.
#pragma once

#include <memory>
#include <set>

#include "scanner/emulator.h"
#include "win16/kernel/dos/device_backend.h"

namespace app {

class EmulatorDevice final : public win16::DeviceBackend {
 public:
  explicit EmulatorDevice(std::shared_ptr<scanner::Emulator> emulator) : emulator_(std::move(emulator)) {}

  WORD Open(HFILE handle, BYTE accessMode) override;
  WORD Close(HFILE handle) override;
  WORD GetDeviceInformation(HFILE handle, WORD* information) override;
  WORD SetDeviceInformation(HFILE handle, WORD information) override;
  long Read(HFILE handle, BYTE* buffer, std::size_t count) override;
  long Write(HFILE handle, const BYTE* bytes, std::size_t count) override;

 private:
  std::shared_ptr<scanner::Emulator> emulator_;
  std::set<HFILE> open_;
  WORD information_ = win16::kDeviceInfoCharacterDevice;
};

}  // namespace app
