// doz300u-emulator: a software scanner behind a pseudo-terminal.
#include <CLI/CLI.hpp>
#include <iostream>

#include "scanner/emulator_cli.h"

int main(int argc, char** argv) {
  CLI::App app{
      "A software DOZ300U scanner behind a pseudo-terminal. Prints the device's path and "
      "serves until interrupted."};
  scanner::EmulatorCliSettings settings;
  scanner::AddEmulatorOptions(app, settings);
  // The options write into settings during this call. On bad arguments or --help the macro itself
  // returns from main, so nothing is served then.
  CLI11_PARSE(app, argc, argv);

  return scanner::ServeEmulatorOnPty(settings, "doz300u-emulator", std::cout, std::cerr);
}
