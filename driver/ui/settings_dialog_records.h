// What the settings dialog hands the host's page window, and what it keeps while it is open.
#pragma once

#include <cstddef>

#include "driver/abi.h"
#include "win16/types.h"

namespace driver {

struct ScaleRange {
  INT16 lower;
  INT16 upper;
};

struct SettingsDialogState {
  HWND settingsDialogHandle;
  FARADDR hostResultWord;
  HWND pageWindow;
  ScaleRange scaleRange;
  PageWindowParams pageWindowParams;
  PageSizeEntry pageSizeTable[3];
};

}  // namespace driver
