// The pieces of the scan settings dialog procedure, each in its own file.
#pragma once

#include "win16/types.h"

namespace driver {

constexpr INT16 kMessageTextSize = 80;

// Fills the block that the host's page window works from and returns its far address.
FARADDR FillPageWindowParams();
// The far address of the current settings' rectangle, as the host's page window takes it.
FARADDR SettingsRectangleAddress();

void RunScan(HWND dialog);
void RunPrescan(HWND dialog);
// Writes 0 into the host's result word, when its address resolves.
void ClearHostResultWord();

// A scroll notification, after the descriptors have seen it: resolution and scale to the scanner.
void ApplyScrolledValues(HWND dialog);

}  // namespace driver
