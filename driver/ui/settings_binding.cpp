/*
 * Copies eight scan settings between the current settings and the descriptor table, one function
 * for each direction. Bits per pixel is not carried, so whoever changes the mode must set it too,
 * as ApplyControlValues does.
 */
#include "driver/ui/settings_binding.h"

#include "driver/settings/scan_settings.h"
#include "driver/ui/control_operations.h"

namespace driver {

void SettingsToControls() {
  ValidateSettings();
  const ScanSettings& s = CurrentSettings();
  // The mode descriptor holds a string id: mode 2 becomes kModeStringBase + 2, and
  // ControlsToSettings subtracts the base again.
  Control(kModeControl).value = static_cast<INT16>(s.mode + kModeStringBase);
  Control(kScaleControl).value = s.scale;
  Control(kResolutionControl).value = s.resolution;
  Control(kBrightnessControl).value = s.brightness;
  Control(kContrastControl).value = s.contrast;
  Control(kInverseControl).value = s.inverse;
  Control(kAutoBackgroundControl).value = s.autoBackground;
  Control(kMirrorControl).value = s.mirror;
}

void ControlsToSettings() {
  ScanSettings& s = CurrentSettings();
  s.mode = static_cast<INT16>(Control(kModeControl).value - kModeStringBase);
  s.scale = Control(kScaleControl).value;
  s.resolution = Control(kResolutionControl).value;
  s.brightness = Control(kBrightnessControl).value;
  s.contrast = Control(kContrastControl).value;
  s.inverse = Control(kInverseControl).value;
  s.autoBackground = Control(kAutoBackgroundControl).value;
  s.mirror = Control(kMirrorControl).value;
}

}  // namespace driver
