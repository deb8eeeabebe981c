/*
 * Brings the driver up against a chosen scanner and calls into it by entry point name. The
 * constructor runs in a fixed order: host modules, device mapping, library load, then SCANNERINIT,
 * so the driver is initialised with its device already mapped. Later calls go through Get, which
 * looks the name up in the loaded instance on each use.
 */
#include "app/devices/driver_host.h"

#include <cstring>
#include <stdexcept>

#include "app/devices/scanner_device.h"
#include "driver/abi.h"
#include "host/modules/host_library.h"
#include "host/session/host_session.h"
#include "win16/kernel/module.h"

namespace app {
struct DriverHost::Device {
  ConnectedDevice connection;
};

DriverHost::DriverHost(const DeviceChoice& device, std::ostream& err) : device_(std::make_unique<Device>()) {
  host::RegisterHostModules();
  device_->connection = ConnectScannerDevice(device, err);
  instance_ = LoadLibrary(driver::kModuleName);
  // Win16 LoadLibrary reports failure as a small number below HINSTANCE_ERROR, not as zero alone.
  if (instance_ < HINSTANCE_ERROR) {
    instance_ = 0;
    throw std::runtime_error("the driver did not load: " + win16::LastLoadError() +
                             " (DOZ_MODULE_PATH names further folders to look in)");
  }
  host::Session().driver = instance_;
  char name[80] = {};
  Get<driver::entry::SCANNERINIT>()(0, 0, name, sizeof name);
}

DriverHost::~DriverHost() {
  // Members are destroyed after this body, so the device connection is still held while the
  // library unloads.
  if (instance_ != 0) FreeLibrary(instance_);
  host::Session().driver = 0;
}

FARPROC DriverHost::Entry(const char* name) const {
  FARPROC proc = GetProcAddress(instance_, name);
  if (proc == nullptr) throw std::runtime_error(std::string("this driver has no entry point ") + name);
  return proc;
}

std::string DriverHost::CurrentConfiguration() const {
  char buffer[80] = {};
  Get<driver::entry::SCANNERSAVECONFIG>()(buffer, 1, 0);
  // At most 64 characters are taken, even if no zero byte comes before that.
  return std::string(buffer, strnlen(buffer, 64));
}

void DriverHost::PlacePage(int page) const {
  if (device_->connection.placePage) device_->connection.placePage(page);
}

void DriverHost::RestoreConfiguration(const std::string& configuration) const {
  char buffer[80] = {};
  // copy adds no terminator; the zeroed 80-byte buffer supplies it, and a 70-character string
  // loses its last 6.
  configuration.copy(buffer, 64);
  Get<driver::entry::SCANNERRESTORECONFIG>()(buffer);
}

}  // namespace app
