// The host keeps the scan settings between sessions as the 64-digit configuration string; these
// two entry points hand it out and take it back.
#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/host_imports.h"
#include "driver/settings/scan_settings.h"
#include "driver/ui/settings_binding.h"
#include "driver/ui/settings_dialog.h"

namespace driver {
namespace {

constexpr INT16 kSourceControls = 0;
constexpr INT16 kSourceDefaults = 1;
constexpr INT16 kDefaultsResolution = 100;
constexpr INT16 kDefaultsBottom = 600;

FARADDR RectangleAddress() { return FarAddressInSegment(&CurrentSettings().left); }

}  // namespace
}  // namespace driver

extern "C" char* SCANNERSAVECONFIG(char* buffer, INT16 keepCurrent, INT16 source) {
  using namespace driver;
  ScanSettings& settings = CurrentSettings();
  if (keepCurrent == 0) {
    if (source == kSourceControls) {
      ControlsToSettings();
      HOSTGETRECT(RectangleAddress());
    } else if (source == kSourceDefaults) {
      settings = DefaultSettings;
      settings.resolution = kDefaultsResolution;
      settings.bottom = kDefaultsBottom;
    }
  }
  EncodeHex(&settings, sizeof settings, buffer);
  return buffer;
}

extern "C" char* SCANNERRESTORECONFIG(char* text) {
  using namespace driver;
  // The text comes from the host's store: one that ends early decodes from NULs after its end
  // instead of from whatever follows it in memory. A full-length text decodes as it stands.
  CurrentSettings() = DecodeConfigurationText(text);
  HOSTSETRECT(RectangleAddress());
  RefreshSettingsDialog(State().settingsDialog.settingsDialogHandle, 0);
  return text;
}
