// The scan settings record, its defaults, the mode table and the hexadecimal codec of the
// configuration string and the setup text.
#pragma once

#include <array>
#include <cstddef>

#include "win16/types.h"

namespace driver {

constexpr WORD kSettingsSignature = 0x3000;
constexpr WORD kSettingsRevision = 100;

// Exactly the 32 bytes that the configuration string carries.
struct ScanSettings {
  WORD signature;        // 0
  WORD revision;         // 2
  INT16 pageIndex;       // 4
  INT16 bitsPerPixel;    // 6
  INT16 mode;            // 8
  INT16 scale;           // 10
  INT16 resolution;      // 12
  INT16 brightness;      // 14
  INT16 contrast;        // 16
  INT16 autoBackground;  // 18
  INT16 inverse;         // 20
  INT16 mirror;          // 22
  INT16 left;            // 24
  INT16 top;             // 26
  INT16 right;           // 28
  INT16 bottom;          // 30

  friend bool operator==(const ScanSettings&, const ScanSettings&) = default;
};
static_assert(sizeof(ScanSettings) == 32);
static_assert(offsetof(ScanSettings, signature) == 0);
static_assert(offsetof(ScanSettings, revision) == 2);
static_assert(offsetof(ScanSettings, pageIndex) == 4);
static_assert(offsetof(ScanSettings, bitsPerPixel) == 6);
static_assert(offsetof(ScanSettings, mode) == 8);
static_assert(offsetof(ScanSettings, scale) == 10);
static_assert(offsetof(ScanSettings, resolution) == 12);
static_assert(offsetof(ScanSettings, brightness) == 14);
static_assert(offsetof(ScanSettings, contrast) == 16);
static_assert(offsetof(ScanSettings, autoBackground) == 18);
static_assert(offsetof(ScanSettings, inverse) == 20);
static_assert(offsetof(ScanSettings, mirror) == 22);
static_assert(offsetof(ScanSettings, left) == 24);
static_assert(offsetof(ScanSettings, top) == 26);
static_assert(offsetof(ScanSettings, right) == 28);
static_assert(offsetof(ScanSettings, bottom) == 30);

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
// The name of mode m is string m + 10; the mode combo box stores that id as its value.
constexpr WORD kModeStringBase = 10;

constexpr std::array<ScanModeEntry, 6> kScanModes{{
    {0, 10, 1},  // "Line Art"
    {1, 11, 1},  // "Halftone: 8x8 Fatting"
    {2, 12, 1},  // "Halftone: 4x4 Fatting"
    {3, 13, 1},  // "Halftone: 4x4 Bayer"
    {4, 14, 1},  // "Halftone: 4x4 Vertical"
    {5, 15, 8},  // "Grayscale"
}};

ScanSettings& CurrentSettings();
ScanSettings& SavedSettings();

// Puts the defaults in place, whole, unless the record carries the signature and the revision.
void ValidateSettings();
bool IsValidSettings(const ScanSettings& settings);

// Each byte as two upper-case hexadecimal digits, then a NUL: the destination takes 2 × count + 1 bytes.
void EncodeHex(const void* source, WORD count, char* destination);
// Reads exactly 2 × count characters without rejecting any; see CharacterValue for non-digits.
void DecodeHex(const char* text, void* destination, WORD count);

}  // namespace driver
