// What the settings dialog hands the host's page window: fixed page values and the far addresses of
// the fields of the current settings that the page window reads and edits in place.
#include "driver/data_segment.h"
#include "driver/settings/scan_settings.h"
#include "driver/ui/settings_dialog_parts.h"

namespace driver {
namespace {

constexpr PageSizeEntry kPageSizes[] = {
    {"A4", 2100, 2960},
    {"Executive", 1840, 2660},
    {"Letter", 2100, 2790},
};
static_assert(sizeof kPageSizes == sizeof(SettingsDialogState::pageSizeTable));

}  // namespace

FARADDR SettingsRectangleAddress() { return FarAddressInSegment(&CurrentSettings().left); }

FARADDR FillPageWindowParams() {
  SettingsDialogState& dialog = State().settingsDialog;
  // The table lives in the data segment so that the host reaches it by far address.
  for (int i = 0; i < 3; ++i) dialog.pageSizeTable[i] = kPageSizes[i];

  ScanSettings& settings = CurrentSettings();
  dialog.pageWindowParams = PageWindowParams{
      .pageWidth = static_cast<WORD>(DefaultSettings.right),
      .word2 = 0,
      .pageHeight = static_cast<WORD>(DefaultSettings.bottom),
      .word6 = 2896,
      .dword8 = 10000,
      .dword12 = 10000,
      .rectangle = SettingsRectangleAddress(),
      .resolution = FarAddressInSegment(&settings.resolution),
      .scale = FarAddressInSegment(&settings.scale),
      .bitsPerPixel = FarAddressInSegment(&settings.bitsPerPixel),
      .pageIndex = FarAddressInSegment(&settings.pageIndex),
      .word36 = 0,
      .word38 = 16,
      .word40 = 0,
      .pageSizeCount = 3,
      .pageSizeTable = FarAddressInSegment(dialog.pageSizeTable),
  };
  return FarAddressInSegment(&dialog.pageWindowParams);
}

}  // namespace driver
