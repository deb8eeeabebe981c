// `dozscan scan --all-options` (-A): every scan option with its range as the connected scanner
// reports it through the driver's dialogs, its default and its value from --config or --preset.
#pragma once

#include <memory>
#include <ostream>

#include "app/cli/commands.h"
#include "app/request/scan_request.h"
#include "host/files/settings_store.h"

namespace app {

// Lists `request` (from MakeListingRequest) against the ranges of its scanner; `command` gives the
// retries, `store` is the one the request was made with. 0 listed; 1 the scanner did not answer,
// so its ranges are unknown (nothing is listed).
int RunListOptions(const ScanRequest& request, const ScanCommand& command,
                   const std::shared_ptr<host::SettingsStore>& store, std::ostream& out, std::ostream& err);

}  // namespace app
