// Not a test: records what the software scanner sends during the device fuzz target's session,
// once per mode and model, as the seeds of tests/driver/fuzz/corpus/device/. Run it with that folder as
// its argument after the session changes.
#include <cstdio>
#include <fstream>
#include <string>

#include "app/devices/emulator_device.h"
#include "driver/abi.h"
#include "driver/library.h"
#include "tests/driver/fuzz/device_session.h"
#include "tests/fakes/fake_host.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/kernel/module.h"
#include "win16/platform.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
    return 2;
  }
  const struct {
    const char* name;
    INT16 mode;
    const char* model;
  } seeds[] = {{"lineart", 0, "9195A"}, {"halftone", 2, "9195A"}, {"gray8", 5, "9195A"}, {"gray4", 5, "7000C"}};
  for (const auto& seed : seeds) {
    win16::ResetPlatform();
    std::string sent(1, static_cast<char>(seed.mode));
    {
      fakes::FakeHost host;
      driver::RegisterDriverModule();
      const HINSTANCE instance = LoadLibrary(driver::kModuleName);
      scanner::EmulatorOptions options;
      options.model = seed.model;
      app::EmulatorDevice::MapAs("_DIRUV", options);
      win16::SetDeviceTrace([&sent](const win16::DeviceTraceEvent& e) {
        if (e.operation == win16::DeviceOperation::Read && e.result > 0 && e.bytes != nullptr) {
          sent.append(reinterpret_cast<const char*>(e.bytes), static_cast<std::size_t>(e.result));
        }
      });
      const devicefuzz::SessionResult result = devicefuzz::RunSession(instance, seed.mode);
      std::printf("%s: start %d, %ld lines, %zu bytes sent\n", seed.name, result.start, result.linesRead,
                  sent.size() - 1);
      FreeLibrary(instance);
    }
    win16::ResetPlatform();
    std::ofstream(std::string(argv[1]) + "/" + seed.name + ".bin", std::ios::binary) << sent;
  }
  return 0;
}
