// The in-process software scanner behind the DOS device interface, so that the driver talks to it
// exactly as it talks to a real device: every open, transfer and close passes the DOS layer. The
// tools use it when no device is given, and the tests share it.
#pragma once

#include <memory>
#include <string_view>

#include "scanner/emulator.h"
#include "win16/kernel/dos/device_backend.h"

namespace app {

class EmulatorDevice final : public win16::DeviceBackend {
 public:
  explicit EmulatorDevice(std::shared_ptr<scanner::Emulator> emulator);
  explicit EmulatorDevice(scanner::EmulatorOptions options = {});
  // Maps `name` to a new emulator with these options and returns it.
  static std::shared_ptr<EmulatorDevice> MapAs(std::string_view name = "_DIRUV", scanner::EmulatorOptions options = {});

  scanner::Emulator& emulator() { return *emulator_; }
  // Switches the scanner off and on again with new options; the handles opened on this device reach
  // the new one, as a cable does.
  void PowerCycle(scanner::EmulatorOptions options) {
    emulator_ = std::make_shared<scanner::Emulator>(std::move(options));
  }
  int openHandles() const { return openHandles_; }

  WORD Open(HFILE handle, BYTE accessMode) override;
  WORD Close(HFILE handle) override;
  WORD GetDeviceInformation(HFILE handle, WORD* information) override;
  WORD SetDeviceInformation(HFILE handle, WORD information) override;
  // Takes what the emulator has ready until the count is reached. The emulator never blocks, so one
  // with nothing more has fallen silent (a short count, as a real device after the read timeout);
  // one that has hung up fails the read.
  long Read(HFILE handle, BYTE* buffer, std::size_t count) override;
  long Write(HFILE handle, const BYTE* bytes, std::size_t count) override;

 private:
  std::shared_ptr<scanner::Emulator> emulator_;
  WORD information_ = win16::kDeviceInfoCharacterDevice | win16::kDeviceInfoNotEof;
  int openHandles_ = 0;
};

}  // namespace app
