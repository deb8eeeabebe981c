// The driver's scan settings as the tools see them: the 32-byte record that the 64-digit
// configuration string carries, declared here so the command line can build and read the string
// without the driver.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "win16/types.h"

namespace app {

#pragma pack(push, 1)
struct SettingsRecord {
  WORD signature;        // 0
  WORD revision;         // 2
  INT16 pageIndex;       // 4
  INT16 bitsPerPixel;    // 6
  INT16 mode;            // 8
  INT16 scale;           // 10, percent
  INT16 resolution;      // 12, dots per inch
  INT16 brightness;      // 14
  INT16 contrast;        // 16
  INT16 autoBackground;  // 18
  INT16 inverse;         // 20
  INT16 mirror;          // 22
  INT16 left;            // 24, tenths of a millimetre
  INT16 top;             // 26
  INT16 right;           // 28
  INT16 bottom;          // 30
};
#pragma pack(pop)

static_assert(sizeof(SettingsRecord) == 32);
static_assert(offsetof(SettingsRecord, signature) == 0);
static_assert(offsetof(SettingsRecord, revision) == 2);
static_assert(offsetof(SettingsRecord, pageIndex) == 4);
static_assert(offsetof(SettingsRecord, bitsPerPixel) == 6);
static_assert(offsetof(SettingsRecord, mode) == 8);
static_assert(offsetof(SettingsRecord, scale) == 10);
static_assert(offsetof(SettingsRecord, resolution) == 12);
static_assert(offsetof(SettingsRecord, brightness) == 14);
static_assert(offsetof(SettingsRecord, contrast) == 16);
static_assert(offsetof(SettingsRecord, autoBackground) == 18);
static_assert(offsetof(SettingsRecord, inverse) == 20);
static_assert(offsetof(SettingsRecord, mirror) == 22);
static_assert(offsetof(SettingsRecord, left) == 24);
static_assert(offsetof(SettingsRecord, top) == 26);
static_assert(offsetof(SettingsRecord, right) == 28);
static_assert(offsetof(SettingsRecord, bottom) == 30);

inline constexpr WORD kSettingsSignature = 0x3000;
inline constexpr WORD kSettingsRevision = 100;

SettingsRecord DefaultSettingsRecord();
bool IsValidRecord(const SettingsRecord& record);

// 64 upper-case digits, each word low byte first.
std::string EncodeConfiguration(const SettingsRecord& record);
// Exactly 64 hexadecimal digits (either case); nullopt otherwise.
std::optional<SettingsRecord> DecodeConfiguration(std::string_view text);

struct ModeName {
  const char* option;  // the command line's name
  INT16 mode;
  INT16 bitsPerPixel;
};
inline constexpr ModeName kModeNames[] = {
    {"lineart", 0, 1},
    {"halftone-8x8-fatting", 1, 1},
    {"halftone-4x4-fatting", 2, 1},
    {"halftone-4x4-bayer", 3, 1},
    {"halftone-4x4-vertical", 4, 1},
    {"gray", 5, 8},
};
std::optional<ModeName> FindMode(std::string_view option);
const char* ModeOptionName(INT16 mode);  // "?" for a mode outside 0 to 5

// One "field: value" line per field, for `dozscan config --show`.
std::string DescribeRecord(const SettingsRecord& record);

}  // namespace app
