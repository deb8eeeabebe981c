// The internal steps of a scan; the exports SCANNERSTART, SCANNERREAD, SCANNEREXIT and
// SCANNERGETINFO are declared in driver/exports.h.
#pragma once

#include "win16/types.h"

namespace driver {

// 1 when the scanner answers the model inquiry; `text` (of `size` bytes) gets the status text.
BOOL CheckScannerReady(char* text, INT16 size);
// Sends the fourteen parameter commands of CurrentSettings, each followed by the error status.
// 1 when all were accepted; 0 after the failure has been reported.
BOOL ProgramScanner();

}  // namespace driver
