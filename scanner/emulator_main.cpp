// doz300u-emulator: a software scanner behind a pseudo-terminal.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <iostream>

#include "scanner/emulator_cli.h"

int main(int argc, char** argv) {
  // Setting up the options can fail too (out of memory): a program ends with a line, not abort().
  try {
    CLI::App app{
        "A software DOZ300U scanner behind a pseudo-terminal. Prints the device's path and "
        "serves until interrupted."};
    scanner::EmulatorCliSettings settings;
    scanner::AddEmulatorOptions(app, settings);
    CLI11_PARSE(app, argc, argv);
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
