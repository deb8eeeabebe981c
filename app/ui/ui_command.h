// `dozscan ui`: the driver's dialogs and the host's page window in a local web page.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace dozscan::ui {

struct UiOptions {
  std::string device;           // -d PATH: the scanner device; empty for the built-in emulator
  int port = 0;                 // 0: a free one
  std::string outputDir = ".";  // where finished scans are written
};

// Adds the `ui` subcommand; its callback runs the server until SIGINT or SIGTERM and throws
// CLI::RuntimeError with exit code 1 when it could not start.
CLI::App* AddUiCommand(CLI::App& app);

// Serves until SIGINT or SIGTERM; the process's exit code.
int RunUi(const UiOptions& options);

}  // namespace dozscan::ui
