// doz300u-emulator: a software scanner behind a pseudo-terminal.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "scanner/emulator_cli.h"

int main(int argc, char** argv) {
  // Setting up the options can fail too (out of memory): a program ends with a line, not abort().
  try {
    CLI::App app{
        "A software DOZ300U scanner behind a pseudo-terminal. Prints the device's path and "
        "serves until interrupted."};
    app.set_version_flag("-V,--version", std::string("doz300u-emulator ") + DOZSCAN_VERSION);
    app.footer(scanner::kEmulatorExitStatus);
    scanner::EmulatorCliSettings settings;
    scanner::AddEmulatorOptions(app, settings);
    try {
      app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
      // CLI11's own codes would tell a script nothing; a usage error is 2, as for dozscan.
      return app.exit(error) == 0 ? 0 : 2;
    }
    return scanner::ServeEmulatorOnPty(settings, "doz300u-emulator", std::cout, std::cerr);
  } catch (const std::exception& error) {
    std::fputs("doz300u-emulator: ", stderr);
    std::fputs(error.what(), stderr);
    std::fputs("\n", stderr);
  } catch (...) {
    std::fputs("doz300u-emulator: failed\n", stderr);
  }
  return 1;
}
