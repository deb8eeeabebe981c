// The driver's two dialogs as the host application opens them: DRIVER loaded through DriverHost
// (the device of -d or the built-in emulator), the settings dialog 1000 with SCANNERSETTINGDLGPROC
// and the far address of the host's result word, the hardware information dialog 1001 with
// SCANNERSETUPDLGPROC and a request that asks for the dialog. Settings, setups and parameter sets
// live in the host's settings store, as for `dozscan scan`.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/devices/driver_host.h"
#include "app/ui/session/ui_session.h"
#include "host/files/settings_store.h"
#include "host/session/host_records.h"
#include "win16/types.h"

namespace app::ui {

class DriverDialogs final : public DialogOpener {
 public:
  // Throws std::runtime_error when the driver does not load.
  DriverDialogs(const app::DeviceChoice& device, std::ostream& err);
  ~DriverDialogs() override;
  DriverDialogs(const DriverDialogs&) = delete;
  DriverDialogs& operator=(const DriverDialogs&) = delete;

  std::optional<std::string> RunSettingsDialog() override;
  std::optional<std::string> RunHardwareDialog() override;
  bool ProbeDevice() override;

 private:
  std::shared_ptr<host::SettingsStore> store_;
  std::unique_ptr<app::DriverHost> driver_;
  // Blocks the driver reaches by far address, each registered as a segment of its own.
  INT16 resultWord_ = 0;
  WORD resultSelector_ = 0;
  host::SetupRequest setupRequest_{};
  WORD setupSelector_ = 0;
};

}  // namespace app::ui
