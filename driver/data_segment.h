// The module's data segment: all driver state, from library load to library end. The loader resets
// it to its initial image at every load, so each load starts fresh.
#pragma once

#include "driver/link/link_state.h"
#include "driver/settings/identity_record.h"
#include "driver/settings/scan_settings.h"
#include "driver/settings/setup_record.h"
#include "driver/ui/control_descriptor.h"
#include "driver/ui/settings_dialog_records.h"
#include "win16/types.h"

namespace driver {

struct MoreDialogState {
  INT16 openingBrightness;
  INT16 openingContrast;
};

struct SetupDialogState {
  SetupRequest requestCopy;
  FARADDR hostRequest;
};

struct DriverData {
  HINSTANCE instance;
  WORD dataSegment;  // selector of this segment, for far addresses into it
  ScanSettings currentSettings;
  ScanSettings savedSettings;
  ControlState controls;
  DeviceChannel channel;
  ScanState scan;
  SetupRecord setupRecord;
  DriverIdentity identity;
  SettingsDialogState settingsDialog;
  SetupDialogState setupDialog;
  MoreDialogState moreDialog;
};

DriverData& State();
void ResetDriverData();
// The far address of `field`, which must lie in the data segment; 0 when it does not.
FARADDR FarAddressInSegment(const void* field);

}  // namespace driver
