// `ui` alone, as dozscan registers it, for the browser tests of a build without the full dozscan.
#include <CLI/CLI.hpp>

#include "app/ui/ui_command.h"

int main(int argc, char** argv) {
  CLI::App app("dozscan (ui only)");
  app.require_subcommand(1);
  dozscan::ui::AddUiCommand(app);
  CLI11_PARSE(app, argc, argv);
  return 0;
}
