// `dozscan ui`: the driver's dialogs and the host's page window in a local web page.
#pragma once

#include <ostream>
#include <string>

#include "app/driver_host.h"

namespace CLI {
class App;
}

namespace app::ui {

struct UiOptions {
  app::DeviceChoice device;     // -d PATH, or the built-in emulator with --image and --model
  int port = 0;                 // 0: a free one
  std::string outputDir = ".";  // where finished scans are written
};

// Adds the `ui` subcommand and its options; run it with RunUi once it was parsed.
CLI::App* AddUiCommand(CLI::App& app, UiOptions& options);

// Serves until SIGINT or SIGTERM. Returns 0 then, 1 when the server could not start. It lives in
// libdozscan_ui.so; dozscan reaches it through RunUiFromLibrary.
int RunUi(const UiOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app::ui
