// The driver's two dialogs as a host opens them: DRIVER loaded with LoadLibrary, the settings dialog
// 1000 with SCANNERSETTINGDLGPROC and the far address of the host's result word, the hardware
// information dialog 1001 with SCANNERSETUPDLGPROC and a request that asks for the dialog.
#pragma once

#include <optional>
#include <string>

#include "app/ui/ui_session.h"
#include "host/host_records.h"
#include "win16/types.h"

namespace dozscan::ui {

class DriverDialogs final : public DialogOpener {
 public:
  // Registers DRIVER and the host's modules and loads DRIVER; throws std::runtime_error when it
  // cannot be loaded.
  DriverDialogs();
  ~DriverDialogs() override;
  DriverDialogs(const DriverDialogs&) = delete;
  DriverDialogs& operator=(const DriverDialogs&) = delete;

  std::optional<std::string> RunSettingsDialog() override;
  std::optional<std::string> RunHardwareDialog() override;

 private:
  HINSTANCE driver_ = 0;
  // Blocks the driver may reach by far address, registered as segments of their own.
  INT16 resultWord_ = 0;
  FARADDR resultAddress_ = 0;
  host::SetupRequest setupRequest_{};
  FARADDR setupAddress_ = 0;
};

}  // namespace dozscan::ui
