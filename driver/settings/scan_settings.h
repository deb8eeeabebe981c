// The scan settings record's defaults, the mode table and the module's three records.
#pragma once

#include <array>
#include <cstddef>

#include "driver/abi.h"
#include "driver/resources/resource_ids.h"
#include "win16/types.h"

namespace driver {

constexpr ScanSettings DefaultSettings{
    .signature = kSettingsSignature,
    .revision = kSettingsRevision,
    .pageIndex = 0,
    .bitsPerPixel = 1,
    .mode = 0,
    .scale = 100,
    .resolution = 100,
    .brightness = 0,
    .contrast = 0,
    .autoBackground = 0,
    .inverse = 0,
    .mirror = 0,
    .left = 0,
    .top = 0,
    .right = 2159,
    .bottom = 3556,
};

struct ScanModeEntry {
  INT16 mode;
  WORD nameStringId;
  INT16 bitsPerPixel;
};

constexpr INT16 kModeLineArt = 0;
constexpr INT16 kModeGrayscale = 5;
// The name of mode m is string kStringLineArt + m; the mode combo box stores that id as its value.
constexpr WORD kModeStringBase = kStringLineArt;

constexpr std::array<ScanModeEntry, 6> kScanModes{{
    {0, kStringLineArt, 1},              // "Line Art"
    {1, kStringHalftone8x8Fatting, 1},   // "Halftone: 8x8 Fatting"
    {2, kStringHalftone4x4Fatting, 1},   // "Halftone: 4x4 Fatting"
    {3, kStringHalftone4x4Bayer, 1},     // "Halftone: 4x4 Bayer"
    {4, kStringHalftone4x4Vertical, 1},  // "Halftone: 4x4 Vertical"
    {5, kStringGrayscale, 8},            // "Grayscale"
}};

ScanSettings& CurrentSettings();
ScanSettings& SavedSettings();

// Puts the defaults in place, whole, unless the record carries the signature and the revision.
void ValidateSettings();
bool IsValidSettings(const ScanSettings& settings);

// EncodeHex and DecodeHex, the codec of the configuration string and the setup text, are the
// public header's: the host and the tools read stored texts by the same rule.

}  // namespace driver
