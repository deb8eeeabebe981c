// The command line as a host application: registers the host's modules, points the scanner device
// at a path or at the in-process emulator, loads DRIVER (from libDRIVER.so on the module path,
// unless a test registered it in-process) and initialises it, and finds its entry points by name.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/options/device_choice.h"
#include "win16/kernel/dos/device_backend.h"
#include "win16/types.h"

namespace app {

class DriverHost {
 public:
  // Throws std::runtime_error when the driver does not load.
  DriverHost(const DeviceChoice& device, std::ostream& err);
  ~DriverHost();
  DriverHost(const DriverHost&) = delete;
  DriverHost& operator=(const DriverHost&) = delete;

  HINSTANCE Instance() const { return instance_; }
  // The entry point, or throws std::runtime_error naming the one this driver lacks.
  FARPROC Entry(const char* name) const;
  template <class Proc>
  Proc EntryAs(const char* name) const {
    return reinterpret_cast<Proc>(Entry(name));
  }
  // The entry point of driver::entry::NAME with its type.
  template <class EntryPoint>
  typename EntryPoint::Proc Get() const {
    return EntryAs<typename EntryPoint::Proc>(EntryPoint::kName);
  }

  // The configuration string in force, from SCANNERSAVECONFIG with the current settings kept.
  std::string CurrentConfiguration() const;
  void RestoreConfiguration(const std::string& configuration) const;
  // Lays the picture of `page` (from 1) on the built-in scanner's glass; nothing for a device.
  void PlacePage(int page) const;

 private:
  HINSTANCE instance_ = 0;
  struct Device;
  std::unique_ptr<Device> device_;
};

}  // namespace app
