// `dozscan scan --all-options` (-A): every scan option with its range as the connected scanner
// reports it through the driver's dialogs, its default and its value from --config or --preset.
#pragma once

#include <ostream>

#include "app/cli/commands.h"

namespace app {

// 0 listed; 1 the scanner did not answer, so its ranges are unknown (nothing is listed).
int RunListOptions(const ScanCommand& command, std::ostream& out, std::ostream& err);

}  // namespace app
