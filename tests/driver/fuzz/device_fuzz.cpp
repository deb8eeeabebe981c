// Whatever the scanner sends, the driver must not crash, must not write past the host's buffer and
// must not wait for ever: the fuzz bytes are everything the device answers, in order, through a
// dialog start, a scan and the hardware information dialog (see device_session.h).
//
// Input: one byte for the scan's mode (its value modulo 6), then the device's bytes.
#include <cstdint>
#include <string_view>

#include "driver/abi.h"
#include "driver/library.h"
#include "tests/driver/fuzz/device_session.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/scripted_device.h"
#include "win16/kernel/module.h"
#include "win16/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const INT16 mode = static_cast<INT16>(data[0] % 6);
  win16::ResetPlatform();
  {
    fakes::FakeHost host;
    driver::RegisterDriverModule();
    const HINSTANCE instance = LoadLibrary(driver::kModuleName);
    if (instance < HINSTANCE_ERROR) __builtin_trap();
    auto device = fakes::ScriptedDevice::MapAs("_DIRUV");
    device->Reply(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    const devicefuzz::SessionResult result = devicefuzz::RunSession(instance, mode);
    if (result.start == 1 && result.bufferBytes == 0 && result.linesRead != 0) __builtin_trap();
    // The driver keeps one channel, which a cancelled dialog may leave open; the host's last
    // SCANNEREXIT closes it, so nothing of the session stays open after that.
    if (device->openHandles() > 1) __builtin_trap();
    SCANNEREXIT();
    if (device->openHandles() != 0) __builtin_trap();
    FreeLibrary(instance);
  }
  win16::ResetPlatform();
  return 0;
}
