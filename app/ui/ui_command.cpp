#include "app/ui/ui_command.h"

#include <CLI/CLI.hpp>

namespace app::ui {

CLI::App* AddUiCommand(CLI::App& app, UiOptions& options) {
  CLI::App* command = app.add_subcommand("ui", "show the driver's dialogs and the page window in a local web page");
  command->add_option("-d,--device", options.device.path,
                      "the scanner device (a terminal or pseudo-terminal); without it the built-in emulator serves");
  command->add_option("--image", options.device.image, "the built-in emulator scans this image")
      ->check(CLI::ExistingFile);
  command->add_option("--model", options.device.model, "the built-in emulator's model text");
  command->add_option("--port", options.port, "the TCP port on 127.0.0.1 (default: a free one)")
      ->check(CLI::Range(0, 65535));
  command->add_option("--output-dir", options.outputDir, "where finished scans are written (default: here)")
      ->check(CLI::ExistingDirectory);
  return command;
}

}  // namespace app::ui
