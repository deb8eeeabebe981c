// The subcommands of dozscan, each run after its options were parsed. They return the exit
// status: 0 done, 1 no image (or no answer) with the reason printed, 2 a usage error.
#pragma once

#include <ostream>
#include <string>

#include "app/devices/driver_host.h"
#include "app/options/settings_options.h"
#include "app/request/scan_request.h"
#include "host/images/image_writer.h"
#include "scanner/emulator_cli.h"

namespace app {

struct ScanCommand : ScanOptions {
  bool progress = false;
  bool progressOnTerminal = false;  // standard error is a terminal: the progress rewrites one line
  bool listOptions = false;         // --all-options: list the options with the scanner's ranges instead
  int retries = 0;
};

struct PrescanCommand : PreviewOptions {
  int retries = 0;
};

struct InfoCommand {
  DeviceChoice device;
  bool clearError = false;
};

struct ConfigCommand {
  SettingsOptions settings;
  std::string show;
  bool showGiven = false;
};

// Makes the scan's request from the options, then runs it (or lists it, with -A).
int RunScan(const ScanCommand& command, std::ostream& out, std::ostream& err);
int RunPrescan(const PrescanCommand& command, std::ostream& out, std::ostream& err);
int RunInfo(const InfoCommand& command, std::ostream& out, std::ostream& err);
int RunConfig(const ConfigCommand& command, std::ostream& out, std::ostream& err);
int RunEmulator(const scanner::EmulatorCliSettings& settings, std::ostream& out, std::ostream& err);

}  // namespace app
