// Copies between the current scan settings and the values of the control descriptors.
#pragma once

namespace driver {

// Validates the current settings first; touches no control and no descriptor's position.
void SettingsToControls();
// Takes the descriptors' values as they stand, without validation.
void ControlsToSettings();

}  // namespace driver
