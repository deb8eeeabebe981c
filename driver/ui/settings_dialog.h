// The scan settings dialog's operations that other parts of the driver call.
#pragma once

#include "win16/types.h"

namespace driver {

// Binds the descriptors to the current settings and the dialog's controls (a null dialog binds the
// descriptors only), fills the mode list when `fill` is not 0, and reads the scanner's ranges.
// Returns 1 when the scanner device could be opened, else 0.
INT16 RefreshSettingsDialog(HWND dialog, INT16 fill);
// Resets the scanner and reads its eight limits into the descriptors and the scale range. Returns 1
// when the scanner device could be opened, else 0.
INT16 InitDeviceRanges(HWND dialog);
// Narrows a dialog wider than the screen to the screen's width at its left edge.
void FitDialogToScreen(HWND dialog);

}  // namespace driver
