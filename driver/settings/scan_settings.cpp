#include "driver/settings/scan_settings.h"

#include "driver/data_segment.h"
#include "win16/format.h"

namespace driver {
namespace {

// Stored texts are decoded without rejecting anything: a lower-case letter or any other character
// yields a value too, and stored configurations rely on that reading.
unsigned CharacterValue(char c) {
  const unsigned code = static_cast<unsigned char>(c);
  return (code < 65 || code >= 128) ? code - 48 : code - 55;
}

}  // namespace

ScanSettings& CurrentSettings() { return State().currentSettings; }
ScanSettings& SavedSettings() { return State().savedSettings; }

bool IsValidSettings(const ScanSettings& settings) {
  return settings.signature == kSettingsSignature && settings.revision == kSettingsRevision;
}

void ValidateSettings() {
  if (!IsValidSettings(CurrentSettings())) CurrentSettings() = DefaultSettings;
}

void EncodeHex(const void* source, WORD count, char* destination) {
  const auto* bytes = static_cast<const BYTE*>(source);
  for (WORD i = 0; i < count; ++i) {
    wsprintf(destination + 2 * i, 3, "%02X", static_cast<WORD>(bytes[i]));
  }
  if (count == 0) destination[0] = '\0';
}

void DecodeHex(const char* text, void* destination, WORD count) {
  auto* bytes = static_cast<BYTE*>(destination);
  for (WORD i = 0; i < count; ++i) {
    const unsigned high = CharacterValue(text[2 * i]);
    const unsigned low = CharacterValue(text[2 * i + 1]);
    bytes[i] = static_cast<BYTE>((16 * high + low) & 0xFF);
  }
}

}  // namespace driver
