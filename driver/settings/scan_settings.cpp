/*
 * Both records live in the shared module state and are handed out by reference; the validity test
 * covers signature and revision, not the settings' ranges.
 */
#include "driver/settings/scan_settings.h"

#include "driver/data_segment.h"

namespace driver {
ScanSettings& CurrentSettings() { return State().currentSettings; }
ScanSettings& SavedSettings() { return State().savedSettings; }

bool IsValidSettings(const ScanSettings& settings) {
  return settings.signature == kSettingsSignature && settings.revision == kSettingsRevision;
}

void ValidateSettings() {
  if (!IsValidSettings(CurrentSettings())) CurrentSettings() = DefaultSettings;
}

}  // namespace driver
