#pragma once

#include <string>

#include "scanner/emulator_options.h"

namespace CLI {
class App;
}

namespace scanner {

// Everything the emulator's command line sets; the options of the device are bound directly.
struct EmulatorCliSettings {
  EmulatorOptions options;
  std::string imagePath;  // empty: the built-in test chart
  double imageDotsPerInch = 300;
  std::string transcriptPath;
  std::string linkPath;
};

// Adds the emulator's options to app; shared by doz300u-emulator and any tool that starts one.
void AddEmulatorOptions(CLI::App& app, EmulatorCliSettings& settings);

// The device options with the user's image loaded onto the platen. Throws std::runtime_error.
EmulatorOptions MakeEmulatorOptions(const EmulatorCliSettings& settings);

}  // namespace scanner
